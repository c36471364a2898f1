#pragma once
// Numbers to text and back by the rules of the C locale, whatever the process locale
// is, so that both builds write and read the same bytes in the settings file.
#include <cstdint>

#include "settings/wide_text_types.h"

// Shortest decimal form: "-" before a negative value, no leading zeros, "0" for zero.
WideText DecimalText(int32_t value);

// What "%f" gives: optional "-", the integer digits, "." and six digits, rounded to
// nearest (ties to even on the exact binary value). Infinity is "inf", NaN "nan" (with
// "-" before either when the sign bit is set).
WideText FixedText(double value);

// What _wtoi reads: leading white space, an optional sign, decimal digits up to the
// first other character. No digits give 0; a value beyond int32 gives the nearer limit.
int32_t ReadInt(WideView text);

// What _wtof reads: leading white space, an optional sign, then the longest prefix that
// is a decimal number (digits, optional point, optional exponent), a hexadecimal one
// ("0x", hex digits, optional point, optional "p" exponent), "inf", "infinity" or
// "nan" (any case, "nan(...)" too). No number gives 0.0; overflow gives +-infinity,
// underflow +-0.0 or the nearest subnormal.
double ReadDouble(WideView text);
