#include "platform/NumberText.h"

#include "platform/AsciiCase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmark {

namespace {

bool IsSpace(wchar_t c) {
  return c == L' ' || (c >= L'\t' && c <= L'\r');
}

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

int DigitValue(wchar_t c) {
  if (IsDigit(c))
    return c - L'0';
  if (c >= L'a' && c <= L'z')
    return c - L'a' + 10;
  if (c >= L'A' && c <= L'Z')
    return c - L'A' + 10;
  return 99;
}

bool StartsWithWord(std::wstring_view text, std::wstring_view word) {
  return text.size() >= word.size() && EqualIgnoringAsciiCase(text.substr(0, word.size()), word);
}

} // namespace

std::wstring DecimalText(int64_t value) {
  // Through the unsigned form, so the most negative value needs no special case.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  wchar_t digits[24];
  size_t start = std::size(digits);
  do {
    digits[--start] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    digits[--start] = L'-';
  return std::wstring(digits + start, std::size(digits) - start);
}

std::wstring ZeroPadded(uint64_t value, size_t width) {
  std::wstring text = DecimalText(static_cast<int64_t>(value));
  if (text.size() < width)
    text.insert(0, width - text.size(), L'0');
  return text;
}

std::optional<int64_t> ReadInteger(std::wstring_view text, size_t* used) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at]))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
    negative = text[at++] == L'-';
  int base = 10;
  size_t digitsStart = at;
  if (at < text.size() && text[at] == L'0') {
    base = 8;
    if (at + 2 < text.size() && (text[at + 1] == L'x' || text[at + 1] == L'X') &&
        DigitValue(text[at + 2]) < 16) {
      base = 16;
      at += 2;
      digitsStart = at;
    }
  }
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  bool overflow = false;
  while (at < text.size() && DigitValue(text[at]) < base) {
    const uint64_t digit = static_cast<uint64_t>(DigitValue(text[at++]));
    if (magnitude > (kLimit + 1 - digit) / static_cast<uint64_t>(base))
      overflow = true;
    else
      magnitude = magnitude * static_cast<uint64_t>(base) + digit;
  }
  if (at == digitsStart)
    return std::nullopt;
  if (used)
    *used = at;
  if (overflow || magnitude > kLimit + (negative ? 1 : 0))
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

double LeadingDecimal(std::wstring_view text) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at]))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
    negative = text[at++] == L'-';
  const double sign = negative ? -1.0 : 1.0;
  const std::wstring_view rest = text.substr(at);
  if (StartsWithWord(rest, L"inf"))
    return sign * std::numeric_limits<double>::infinity();
  if (StartsWithWord(rest, L"nan"))
    return std::numeric_limits<double>::quiet_NaN();

  // Up to 19 significant digits are gathered as one integer and scaled once,
  // which keeps every number a profile holds (seconds with a few decimals)
  // exact; further digits only move the scale, as they hardly change the value.
  constexpr int kSignificantDigits = 19;
  double mantissa = 0;
  int digits = 0;
  int scale = 0;
  bool anyDigit = false;
  for (; at < text.size() && IsDigit(text[at]); ++at, anyDigit = true) {
    if (digits < kSignificantDigits) {
      mantissa = mantissa * 10 + (text[at] - L'0');
      digits += mantissa != 0;
    } else {
      ++scale;
    }
  }
  if (at < text.size() && text[at] == L'.') {
    for (++at; at < text.size() && IsDigit(text[at]); ++at, anyDigit = true) {
      if (digits < kSignificantDigits) {
        mantissa = mantissa * 10 + (text[at] - L'0');
        digits += mantissa != 0;
        --scale;
      }
    }
  }
  if (!anyDigit)
    return 0;
  if (at < text.size() && (text[at] == L'e' || text[at] == L'E')) {
    size_t e = at + 1;
    bool negativeExponent = false;
    if (e < text.size() && (text[e] == L'+' || text[e] == L'-'))
      negativeExponent = text[e++] == L'-';
    // Without digits ("1e", "1e+") the number ends before the 'e'.
    if (e < text.size() && IsDigit(text[e])) {
      int exponent = 0;
      for (; e < text.size() && IsDigit(text[e]); ++e)
        exponent = std::min(exponent * 10 + (text[e] - L'0'), 100000);
      scale += negativeExponent ? -exponent : exponent;
    }
  }
  if (mantissa == 0)
    return sign * 0.0;
  // Dividing by an exact power of ten rounds "12.345" to the nearest double.
  return sign * (scale < 0 ? mantissa / std::pow(10.0, -scale) : mantissa * std::pow(10.0, scale));
}

} // namespace quillmark
