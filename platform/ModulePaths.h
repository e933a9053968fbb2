// Where the host process and this component live.
#pragma once

#include <windows.h>

#include <string>

namespace quillmark {

// The directory of the host process's executable with a trailing backslash, or
// ".\" when its path cannot be read.
std::wstring GetModuleDirectory();

// The directory of the file that holds this code (Quillmark.dll, or the
// executable it is linked into) with a trailing backslash; empty when unknown.
std::wstring GetComponentDirectory();

// The module that holds this code.
HMODULE GetComponentModule();

} // namespace quillmark
