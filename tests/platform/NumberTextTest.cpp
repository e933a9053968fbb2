/*
 * Tests the number helpers. DecimalText and ZeroPadded write integers as text. ReadInteger parses
 * an integer the way scanf's %i does, and reports how many characters it used. LeadingDecimal
 * reads the leading floating-point number under C-locale rules.
 */
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace quillmark;

namespace {

TEST(NumberTextTest, WritesDecimalAndZeroPaddedNumbers) {
  EXPECT_EQ(DecimalText(0), L"0");
  EXPECT_EQ(DecimalText(7), L"7");
  EXPECT_EQ(DecimalText(-42), L"-42");
  EXPECT_EQ(DecimalText(4294967295LL), L"4294967295");
  EXPECT_EQ(DecimalText(std::numeric_limits<int64_t>::max()), L"9223372036854775807");
  // The int64 minimum cannot be negated within int64, so this checks that its digits are still
  // written in full.
  EXPECT_EQ(DecimalText(std::numeric_limits<int64_t>::min()), L"-9223372036854775808");
  EXPECT_EQ(ZeroPadded(5, 2), L"05");
  EXPECT_EQ(ZeroPadded(0, 3), L"000");
  EXPECT_EQ(ZeroPadded(2009, 4), L"2009");
  // ZeroPadded only pads to the width and never shortens a longer number.
  EXPECT_EQ(ZeroPadded(12345, 3), L"12345"); // never cut
}

TEST(NumberTextTest, ReadsAnIntegerAsScanfReadsPercentI) {
  const struct {
    const wchar_t* text;
    std::optional<int64_t> value;
    // The number of characters consumed, leading whitespace included, or 0 when no number is read.
    // For "  \t\r\n-4 rest", that is 5 whitespace characters, the sign and one digit: 7.
    size_t used;
  } cases[] = {
      {L"12", 12, 2},
      {L"  \t\r\n-4 rest", -4, 7},
      {L"+9", 9, 2},
      {L"0x1F", 31, 4},
      {L"0X1f", 31, 4},
      {L"010", 8, 3},
      {L"08", 0, 1},  // octal ends at the 8
      {L"0xg", 0, 1}, // "0x" without a digit is the 0 alone
      {L"0", 0, 1},
      {L"12abc", 12, 2},
      {L"9223372036854775807", std::numeric_limits<int64_t>::max(), 19},
      {L"99999999999999999999", std::numeric_limits<int64_t>::max(), 20},
      {L"-9223372036854775808", std::numeric_limits<int64_t>::min(), 20},
      {L"-99999999999999999999", std::numeric_limits<int64_t>::min(), 21},
      {L"", std::nullopt, 0},
      {L"   ", std::nullopt, 0},
      {L"-", std::nullopt, 0},
      {L"abc", std::nullopt, 0},
      {L"- 5", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    size_t used = 0;
    // Out-of-range input saturates at the int64 maximum or minimum, while used still counts every
    // digit, for example 20 for "99999999999999999999".
    EXPECT_EQ(ReadInteger(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

// A comma ends the number, text with no number gives 0, and infinity and NaN spellings are
// recognised.
TEST(NumberTextTest, ReadsTheLeadingDecimalAsTheCLocaleDoes) {
  const struct {
    const wchar_t* text;
    double value;
  } cases[] = {
      {L"12.345", 12.345},
      {L"40.9", 40.9},
      {L"  -3.5e2 s", -350},
      {L"1E-3", 0.001},
      {L".5", 0.5},
      {L"7.", 7},
      {L"1e", 1}, // an exponent without digits is not read
      {L"1e+x", 1},
      {L"12,5", 12}, // a decimal comma is no decimal point here
      {L"abc", 0},
      {L"", 0},
      {L"-", 0},
      {L"0000000000000000000000000000012.5", 12.5},
      {L"123456789012345678901234567890", 1.2345678901234568e29},
      {L"0.000000000000000000000000000001", 1e-30},
      {L"1e999999999", std::numeric_limits<double>::infinity()},
      {L"-INF", -std::numeric_limits<double>::infinity()},
      {L"Infinity", std::numeric_limits<double>::infinity()},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, so decimal fractions like 12.345
  // compare despite rounding.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(LeadingDecimal(c.text), c.value) << c.text;
  // NaN never compares equal to itself, so it is checked with isnan.
  EXPECT_TRUE(std::isnan(LeadingDecimal(L"nan")));
  EXPECT_TRUE(std::isnan(LeadingDecimal(L" NaN(1)")));
}

} // namespace
