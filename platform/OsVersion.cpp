#include "platform/OsVersion.h"

#include "platform/NumberText.h"

#include <cwchar>
#include <iterator>

namespace quillmark {

std::wstring FormatOsVersion(DWORD major, DWORD minor, std::wstring_view servicePack) {
  std::wstring text = DecimalText(major) + L"." + DecimalText(minor) + L".";
  if (!servicePack.empty())
    text += servicePack.back();
  return text;
}

std::optional<std::wstring> GetOsVersionText() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version))
    return std::nullopt;
  const size_t length = wcsnlen(version.szCSDVersion, std::size(version.szCSDVersion));
  return FormatOsVersion(version.dwMajorVersion, version.dwMinorVersion,
                         std::wstring_view(version.szCSDVersion, length));
}

} // namespace quillmark
