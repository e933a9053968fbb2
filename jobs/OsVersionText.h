// The operating-system version in the short form the profile report uses.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// "major.minor." followed by the last character of the service-pack text:
// 5.1.3 for "Service Pack 3", 6.0. when there is no service pack.
std::wstring FormatOsVersion(DWORD major, DWORD minor, std::wstring_view servicePack);

// The version of this system in that form; nothing when it cannot be read.
std::optional<std::wstring> GetOsVersionText();

// Where a caller takes the version from: GetOsVersionText, or a stand-in.
using OsVersionReader = std::optional<std::wstring> (*)();

} // namespace quillmark
