// Text fields of a file's version resource (product version, company, ...).
#pragma once

#include "platform/Status.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

namespace quillmark {

// Bits selecting the fields to read; each bit is also the field's key in the
// result. Bits above ProductName select nothing.
namespace VersionFields {
enum : int32_t {
  ProductVersion = 0x01,
  CompanyName = 0x02,
  OriginalFileName = 0x04,
  FileDescription = 0x08,
  FileVersion = 0x10,
  InternalName = 0x20,
  ProductName = 0x40,
};
} // namespace VersionFields

// Each field with its name in the string table, in bit order.
struct VersionFieldName {
  int32_t field;
  const wchar_t* name;
};
inline constexpr VersionFieldName kVersionFieldNames[] = {
    {VersionFields::ProductVersion, L"ProductVersion"},
    {VersionFields::CompanyName, L"CompanyName"},
    {VersionFields::OriginalFileName, L"OriginalFileName"},
    {VersionFields::FileDescription, L"FileDescription"},
    {VersionFields::FileVersion, L"FileVersion"},
    {VersionFields::InternalName, L"InternalName"},
    {VersionFields::ProductName, L"ProductName"},
};

// Field bit to field text.
using VersionStrings = std::map<int32_t, std::wstring>;

// Reads the fields selected by `fields` from the string table of the first
// translation of the version resource of the file at `path` (relative paths
// are taken from the current directory). No other translation is tried.
//
// Succeeds when every selected field was found. When the file, its version
// resource or its translation list cannot be read, fails with the Windows
// error and leaves `result` as it was. Otherwise `result` is replaced by the fields
// found, and a missing field makes the result the error of the last one
// missing.
Status GetFileVersionStrings(VersionStrings& result, const std::wstring& path, int32_t fields);

// The value `name` of that string table, whatever its name; fails as above.
Status GetFileVersionString(const std::wstring& path, const wchar_t* name, std::wstring& value);

} // namespace quillmark
