/*
 * Reads the test's instructions from environment variables and appends one line per call to the
 * log file a variable names. Each record reopens the file and closes it again, so nothing stays
 * open between calls.
 */
#include "SiblingRecord.h"

#include "SiblingControl.h"

#include <cwchar>
#include <vector>

namespace sibling {

// The first call, with no buffer, gives the size including the terminator: "abc" gives 4, and the
// second call then returns length 3. A length not below the size means the value grew in between,
// which counts as unset.
std::optional<std::wstring> Variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0)
    return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length >= size)
    return std::nullopt;
  value.resize(length);
  return value;
}

long NumberVariable(const std::wstring& name, long fallback) {
  const std::optional<std::wstring> value = Variable(name.c_str());
  // Text that is not a number reads as 0, not as `fallback`.
  return value ? std::wcstol(value->c_str(), nullptr, 10) : fallback;
}

std::string Utf8(const std::wstring& text) {
  return siblings::Utf8(text);
}

void Record(const wchar_t* logVariable, const std::string& line) {
  const std::optional<std::wstring> path = Variable(logVariable);
  if (!path)
    return;
  // OPEN_ALWAYS creates a missing log, and FILE_APPEND_DATA puts each write at its end.
  HANDLE file = CreateFileW(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::string Returned(long result) {
  return " -> " + std::to_string(result);
}

} // namespace sibling
