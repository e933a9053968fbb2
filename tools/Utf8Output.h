// What the command-line tools write is UTF-8, on pipes and files and, while a
// ConsoleUtf8Output lives, on the console too.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// `text` in UTF-8; a lone surrogate becomes U+FFFD.
inline std::string Utf8(std::wstring_view text) {
  if (text.empty())
    return {};
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0)
    return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

// The console the process writes to, if any, shows UTF-8 while this object
// lives; its own code page comes back afterwards, as the shell that started
// the tool expects. Output must be flushed before the object goes.
class ConsoleUtf8Output {
public:
  ConsoleUtf8Output() : previous_(GetConsoleOutputCP()) {
    if (previous_ != 0 && previous_ != CP_UTF8)
      SetConsoleOutputCP(CP_UTF8);
  }
  ~ConsoleUtf8Output() {
    if (previous_ != 0 && previous_ != CP_UTF8)
      SetConsoleOutputCP(previous_);
  }
  ConsoleUtf8Output(const ConsoleUtf8Output&) = delete;
  ConsoleUtf8Output& operator=(const ConsoleUtf8Output&) = delete;

private:
  UINT previous_;
};
