// Whether the stored machine identifier is one a start keeps.
#pragma once

#include "diagnostics/CheckResult.h"

#include <windows.h>

#include <string>

namespace quillmark {

// Why a start would not accept the stored value, for a `ReadMachineGuid`
// failure: "no value ...", "longer than 63 characters", ...
std::wstring MachineGuidProblem(DWORD error);

// What a start would make of the stored identifier, read as the component
// reads it and changing nothing; the finding is named "machine identifier".
// Fails where every start would report a new identifier: the key is missing
// or unreadable, or the value needs replacing and the key cannot be written.
CheckResult CheckMachineIdentifier();

// The same for the value under `root`\`subKey` in the identifier's view.
CheckResult CheckMachineIdentifier(HKEY root, const wchar_t* subKey);

} // namespace quillmark
