// Whether the sibling components the component loads from the host's folder
// are there and usable, found without running any of their code.
#pragma once

#include "diagnostics/CheckResult.h"

#include <string>

namespace quillmark {

// The file `fileName` in `moduleDirectory` (with or without its trailing
// backslash): fails when it is missing, when it does not load as a DLL of this
// process's architecture, or when it lacks the export `requiredExport`. The
// finding is named `checkName`. Runs none of the file's code. Not for a
// process in which another thread may load the same DLL meanwhile: it would
// get the uninitialised image this check maps.
CheckResult CheckSiblingComponent(const std::wstring& moduleDirectory, const wchar_t* fileName,
                                  const char* requiredExport, const wchar_t* checkName);

// "Brantle.dll", which takes the report files over, with its class factory.
CheckResult CheckUploadComponent(const std::wstring& moduleDirectory);

// "Corvane.dll", which names the anti-virus product, with its creation
// function.
CheckResult CheckAntivirusComponent(const std::wstring& moduleDirectory);

} // namespace quillmark
