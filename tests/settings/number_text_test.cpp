/*
 * Checks four conversions between numbers and wide text: DecimalText and FixedText write, ReadInt
 * and ReadDouble read. Each is driven by a table of inputs and exact results, and a failure prints
 * the input. Text that does not start with a number reads as zero, text after the number is
 * ignored, and values too large end at the int32 limits or at infinity. The last test joins both
 * directions for values with up to six decimals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "settings/number_text.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// kMin is the delicate case: its magnitude, 2147483648, does not fit int32_t, so negating the
// value before taking its digits would overflow.
TEST(DecimalText, IsTheShortestSignedForm) {
  const struct {
    int32_t value;
    const WCHAR* text;
  } cases[] = {
      {0, WL_TEXT("0")},
      {7, WL_TEXT("7")},
      {-7, WL_TEXT("-7")},
      {100, WL_TEXT("100")},
      {kMax, WL_TEXT("2147483647")},
      {kMin, WL_TEXT("-2147483648")},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalText(c.value), c.text) << c.value;
}

TEST(FixedText, IsPercentFInTheCLocale) {
  const struct {
    double value;
    const WCHAR* text;
  } cases[] = {
      {100.0, WL_TEXT("100.000000")},
      {0.0, WL_TEXT("0.000000")},
      {-0.0, WL_TEXT("-0.000000")},
      {-1.5, WL_TEXT("-1.500000")},
      {200000.0, WL_TEXT("200000.000000")},
      {123.4567891, WL_TEXT("123.456789")},
      // The binary value decides, not the decimal literal: 1.0000005 lies just above.
      {1.0000005, WL_TEXT("1.000001")},
      {99.9999995, WL_TEXT("100.000000")},
      {2.5e-7, WL_TEXT("0.000000")},
      // Exact ties go to the even digit.
      {0.0078125, WL_TEXT("0.007812")},
      {0.0234375, WL_TEXT("0.023438")},
      {1e20, WL_TEXT("100000000000000000000.000000")},
      {kInf, WL_TEXT("inf")},
      {-kInf, WL_TEXT("-inf")},
      {std::nan(""), WL_TEXT("nan")},
  };
  for (const auto& c : cases) EXPECT_EQ(FixedText(c.value), c.text) << c.value;
  // The largest double has 309 digits before the point; the other 7 characters are the point and
  // six decimals.
  EXPECT_EQ(FixedText(std::numeric_limits<double>::max()).size(), 309u + 7u);
}

// A sign counts only with a digit right behind it, so "- 5" gives 0. Overflow is judged by value,
// not by length: a long run of zeros before 17 still reads as 17.
TEST(ReadInt, ReadsLikeWtoiAndSaturates) {
  const struct {
    const WCHAR* text;
    int32_t value;
  } cases[] = {
      {WL_TEXT(""), 0},
      {WL_TEXT("42"), 42},
      {WL_TEXT(" \t\n\v\f\r42"), 42},
      {WL_TEXT("+42"), 42},
      {WL_TEXT("-42"), -42},
      {WL_TEXT("12abc"), 12},
      {WL_TEXT("1.9"), 1},
      {WL_TEXT("abc"), 0},
      {WL_TEXT("- 5"), 0},
      {WL_TEXT("--5"), 0},
      {WL_TEXT("0x10"), 0},
      {WL_TEXT("2147483647"), kMax},
      {WL_TEXT("2147483648"), kMax},
      {WL_TEXT("-2147483648"), kMin},
      {WL_TEXT("-2147483649"), kMin},
      {WL_TEXT("000000000000000000000000000000017"), 17},
      {WL_TEXT("99999999999999999999999999999999"), kMax},
      // Only the C locale's white space and digits count.
      {WL_TEXT("\u00A012"), 0},
      {WL_TEXT("\uFF11\uFF12"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadInt(c.text), c.value) << testing::PrintToString(WideText(c.text));
}

// An unfinished tail is dropped and the number before it stands: "1e+" gives 1, "0x" gives 0 and
// "infinit" gives infinity.
TEST(ReadDouble, ReadsTheLongestNumberLikeWtof) {
  const struct {
    const WCHAR* text;
    double value;
  } cases[] = {
      {WL_TEXT("100.0"), 100.0},
      {WL_TEXT("12.5abc"), 12.5},
      {WL_TEXT("  \t1.5"), 1.5},
      {WL_TEXT("+2"), 2.0},
      {WL_TEXT("-2.5"), -2.5},
      {WL_TEXT(".5"), 0.5},
      {WL_TEXT("5."), 5.0},
      {WL_TEXT("1e3"), 1000.0},
      {WL_TEXT("1E+3x"), 1000.0},
      {WL_TEXT("25e-1"), 2.5},
      {WL_TEXT("1e"), 1.0},
      {WL_TEXT("1e+"), 1.0},
      // The C locale's decimal separator is the point only.
      {WL_TEXT("1,5"), 1.0},
      {WL_TEXT("0x10"), 16.0},
      {WL_TEXT("0x1.8p1"), 3.0},
      {WL_TEXT("0x"), 0.0},
      {WL_TEXT("0xg"), 0.0},
      {WL_TEXT("inf"), kInf},
      {WL_TEXT("-Infinity"), -kInf},
      {WL_TEXT("infinit"), kInf},
      {WL_TEXT("1e400"), kInf},
      {WL_TEXT("-1e400"), -kInf},
      {WL_TEXT("1e-400"), 0.0},
      {WL_TEXT("4.9e-324"), std::numeric_limits<double>::denorm_min()},
      {WL_TEXT("1e99999999999999999999"), kInf},
      {WL_TEXT("0.0e99999999999999999999"), 0.0},
      {WL_TEXT(""), 0.0},
      {WL_TEXT("abc"), 0.0},
      {WL_TEXT("."), 0.0},
      {WL_TEXT("--1"), 0.0},
      {WL_TEXT("+-1"), 0.0},
      {WL_TEXT("\uFF11"), 0.0},
  };
  for (const auto& c : cases) {
    const double read = ReadDouble(c.text);
    EXPECT_EQ(read, c.value) << testing::PrintToString(WideText(c.text));
    // Negative zero equals zero, so the comparison above would let a wrong sign through.
    EXPECT_EQ(std::signbit(read), std::signbit(c.value)) << testing::PrintToString(WideText(c.text));
  }
  // NaN equals nothing, itself included, so these cases cannot sit in the table.
  EXPECT_TRUE(std::isnan(ReadDouble(WL_TEXT("nan"))));
  EXPECT_TRUE(std::isnan(ReadDouble(WL_TEXT(" NaN(123)"))));
}

TEST(ReadDouble, ReadsBackEveryFixedTextExactlyToSixDecimals) {
  // Six decimals lose nothing here: each value is written as the same decimal as its literal,
  // which reads back as the same double.
  for (const double value : {100.0, 1.0, 200000.0, 123.456789, 0.000001, 1999.999999}) {
    EXPECT_EQ(ReadDouble(FixedText(value)), value);
  }
}

}  // namespace
