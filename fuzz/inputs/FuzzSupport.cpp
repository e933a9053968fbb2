/*
 * Records failed checks and turns byte and wide strings into printable ASCII for their reports.
 */
#include "FuzzSupport.h"

#include <cstdio>

void Findings::Fail(const std::string& check, const std::string& input) {
  ++count_;
  // Every finding is counted, but only the first twenty are printed, so output stays short while
  // Count still reports them all.
  if (count_ <= 20)
    std::printf("FINDING in case %llu: %s\n  input: %s\n", static_cast<unsigned long long>(case_),
                check.c_str(), Escaped(input).c_str());
}

std::string Escaped(const std::string& bytes, size_t limit) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // A backslash is escaped too, so a backslash in the output always starts an escape; a line
    // feed shows as \x0A.
    if (c >= 32 && c < 127 && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\x%02X", c);
      text += escape;
    }
  }
  // With the default limit, a 400-byte input shows its first 300 bytes and then "... (400 bytes)".
  if (bytes.size() > limit)
    text += "... (" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

std::string Escaped(const std::wstring& text, size_t limit) {
  std::string shown;
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    const wchar_t c = text[i];
    if (c >= 32 && c < 127 && c != L'\\') {
      shown += static_cast<char>(c);
    } else {
      char escape[10];
      std::snprintf(escape, sizeof(escape), "\\u%04X", static_cast<unsigned>(c));
      shown += escape;
    }
  }
  if (text.size() > limit)
    shown += "... (" + std::to_string(text.size()) + " characters)";
  return shown;
}
