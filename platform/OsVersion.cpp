#include "platform/OsVersion.h"

#include <cwchar>
#include <iterator>

namespace quillmark {

std::optional<OsVersion> ReadOsVersion() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version))
    return std::nullopt;
  const size_t length = wcsnlen(version.szCSDVersion, std::size(version.szCSDVersion));
  return OsVersion{version.dwMajorVersion, version.dwMinorVersion,
                   std::wstring(version.szCSDVersion, length)};
}

} // namespace quillmark
