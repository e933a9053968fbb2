// The product versions of the product's own files, as the scan report's
// "Essentials" element carries them.
#pragma once

#include "jobs/AttributeMap.h"

#include <string>
#include <string_view>

namespace quillmark {

// The system directory with a trailing backslash; empty when unknown.
std::wstring SystemDirectoryWithSlash();

// Adds "uuid" = `machineUuid` and one attribute per product file, named by the
// file's name and valued with its product version without blanks: the
// drivers "Ravel.sys" and "Stoneward.sys" under `systemDirectory`, and
// "DornCore.dll", "DornSvc.exe", "DornGUI.exe" and "Quillmark.dll" in
// `moduleDirectory` (both end in a backslash). A missing file or version
// gives an empty value; all six attributes are always there.
void CollectModuleVersions(AttributeMap& attributes, const std::wstring& machineUuid,
                           const std::wstring& systemDirectory,
                           const std::wstring& moduleDirectory);

// `text` without its spaces and tabs: "1, 0, 2, 15" gives "1,0,2,15".
std::wstring RemoveBlanks(std::wstring_view text);

} // namespace quillmark
