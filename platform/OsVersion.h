// The operating system's version, as the system reports it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace quillmark {

struct OsVersion {
  DWORD major = 0;
  DWORD minor = 0;
  std::wstring servicePack; // "Service Pack 3", or empty
};

// This system's version; nothing when it cannot be read.
std::optional<OsVersion> ReadOsVersion();

} // namespace quillmark
