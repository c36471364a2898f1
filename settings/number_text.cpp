#include "settings/number_text.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace {

WideText Widen(const char* first, const char* last) { return WideText(first, last); }

// isspace in the C locale.
bool IsCSpace(WCHAR c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A number that from_chars finds out of range either rounds to infinity or to zero.
// Tells which by the order of magnitude of its text: above one it overflowed.
// `number` is the span from_chars consumed, without sign or "0x".
bool MagnitudeAboveOne(std::string_view number, bool hex) {
  const int digitBits = hex ? 4 : 1;  // one decimal digit counts as one order, one hex digit as 4 binary
  const char exponentMark = hex ? 'p' : 'e';
  long long order = 0;  // of the leading nonzero digit, in digits (decimal) or bits (hex)
  bool seenNonzero = false;
  bool afterPoint = false;
  size_t i = 0;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c == '.') {
      afterPoint = true;
    } else if ((c | 0x20) == exponentMark) {
      break;
    } else if (c == '0' && !seenNonzero) {
      if (afterPoint) order -= digitBits;
    } else {
      seenNonzero = true;
      if (!afterPoint) order += digitBits;
    }
  }
  long long exponent = 0;
  bool negative = false;
  if (i < number.size()) {
    ++i;
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) negative = number[i++] == '-';
    constexpr long long kCeiling = 1LL << 40;  // far beyond any exponent that decides anything
    for (; i < number.size() && IsDigit(number[i]); ++i)
      if (exponent < kCeiling) exponent = exponent * 10 + (number[i] - '0');
    if (negative) exponent = -exponent;
  }
  return order + exponent > 0;
}

}  // namespace

WideText DecimalText(int32_t value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return Widen(digits, result.ptr);
}

WideText FixedText(double value) {
  // DBL_MAX has 309 integer digits; with sign, point and six decimals 317 characters.
  char digits[330];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  return Widen(digits, result.ptr);
}

int32_t ReadInt(WideView text) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[i] - '0');
  if (negative) return magnitude >= kLimit ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-magnitude);
  return magnitude >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

double ReadDouble(WideView text) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // A number is ASCII: the first other unit ends it.
  std::string ascii;
  for (; i < text.size() && text[i] > 0 && text[i] < 0x80; ++i) ascii += static_cast<char>(text[i]);
  // from_chars takes no sign of its own here: a second sign means no number.
  if (ascii.empty() || ascii[0] == '-' || ascii[0] == '+') return 0.0;

  const char* first = ascii.data();
  const char* last = first + ascii.size();
  bool hex = false;
  if (ascii.size() > 2 && ascii[0] == '0' && (ascii[1] | 0x20) == 'x' &&
      (IsHexDigit(ascii[2]) || (ascii[2] == '.' && ascii.size() > 3 && IsHexDigit(ascii[3])))) {
    hex = true;
    first += 2;
  }
  double value = 0.0;
  const auto result = std::from_chars(first, last, value, hex ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = MagnitudeAboveOne(std::string_view(first, static_cast<size_t>(result.ptr - first)), hex)
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}
