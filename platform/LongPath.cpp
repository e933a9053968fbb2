#include "platform/LongPath.h"

#include "platform/AsciiCase.h"

#include <windows.h>

#include <string_view>

namespace quillmark {

namespace {

constexpr std::wstring_view kPrefix = L"\\\\?\\";
constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";

bool StartsWithIgnoringCase(const std::wstring& text, std::wstring_view start) {
  return StartsWithIgnoringAsciiCase(std::wstring_view(text), start);
}

bool HasLongOrDeviceForm(const std::wstring& path) {
  return StartsWithIgnoringCase(path, kPrefix) || StartsWithIgnoringCase(path, L"\\\\.\\");
}

// The absolute form of `path`; empty when the system cannot make one.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0)
      return {};
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

} // namespace

std::wstring MakeLongPath(const std::wstring& path) {
  if (HasLongOrDeviceForm(path))
    return path;
  // The prefix turns off the system's own clean-up of the path, so "..",
  // "/" and drive-relative forms have to be resolved first.
  const std::wstring full = FullPath(path.empty() ? std::wstring(L".\\") : path);
  if (full.empty())
    return std::wstring(kPrefix) + path;
  // "//?/C:/x" and "//./x" show their form only once the slashes are turned.
  if (HasLongOrDeviceForm(full))
    return full;
  if (full.starts_with(L"\\\\"))
    return std::wstring(kUncPrefix) + full.substr(2);
  return std::wstring(kPrefix) + full;
}

bool FitsProfileFunctions(const std::wstring& path) {
  return path.size() < MAX_PATH && !StartsWithIgnoringCase(path, kPrefix);
}

} // namespace quillmark
