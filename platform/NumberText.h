// Numbers to and from text without the C runtime's printf and scanf
// families: those follow the host's locale and, linked in, would be a large
// part of the DLL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// `value` in decimal, with a leading '-' when negative.
std::wstring DecimalText(int64_t value);

// `value` in decimal, padded with leading zeros to `width` digits, as the
// parts of a time stamp are written.
std::wstring ZeroPadded(uint64_t value, size_t width);

// One integer as scanf's "%i" reads it: white space skipped, an optional
// sign, then "0x" for hexadecimal, a leading 0 for octal, else decimal. A
// value beyond 64 bits is held at the nearest limit. `used` receives the
// number of characters read; nullopt when no digits start there.
std::optional<int64_t> ReadInteger(std::wstring_view text, size_t* used = nullptr);

// The decimal number at the start of `text` as wcstod reads it, in the "C"
// locale: white space, an optional sign, digits with an optional fraction
// and exponent, or "inf"/"infinity"/"nan". 0 when no number starts there.
double LeadingDecimal(std::wstring_view text);

} // namespace quillmark
