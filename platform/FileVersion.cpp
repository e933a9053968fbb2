#include "platform/FileVersion.h"

#include "platform/LongPath.h"

#include <array>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

// Room for one formatted query path; far more than the longest needs.
constexpr size_t kQueryCapacity = 2048;

// The caller must learn of a failure even when the system left no error code.
DWORD LastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : fallback;
}

} // namespace

namespace {

// A file's version resource and the string table of its first translation.
struct VersionResource {
  std::vector<BYTE> block;
  WORD language = 0;
  WORD codePage = 0;

  // The value `name` of the string table; fails with the system's error.
  Status Read(const wchar_t* name, std::wstring& value) {
    std::array<wchar_t, kQueryCapacity> query{};
    // Language and code page, four hex digits each.
    wsprintfW(query.data(), L"\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.data(), &text, &length))
      return Status(LastErrorOr(ERROR_RESOURCE_TYPE_NOT_FOUND));
    // The length counts characters; stop at the terminator within it.
    const wchar_t* chars = static_cast<const wchar_t*>(text);
    value = chars ? std::wstring(chars, wcsnlen(chars, length)) : std::wstring();
    return Status();
  }
};

Status LoadVersionResource(const std::wstring& path, VersionResource& resource) {
  const std::wstring longPath = MakeLongPath(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(longPath.c_str(), &ignored);
  if (size == 0)
    return Status(LastErrorOr(ERROR_RESOURCE_DATA_NOT_FOUND));
  resource.block.resize(size);
  if (!GetFileVersionInfoW(longPath.c_str(), 0, size, resource.block.data()))
    return Status(LastErrorOr(ERROR_RESOURCE_DATA_NOT_FOUND));

  void* translation = nullptr;
  UINT translationBytes = 0;
  if (!VerQueryValueW(resource.block.data(), L"\\VarFileInfo\\Translation", &translation,
                      &translationBytes))
    return Status(LastErrorOr(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // One entry is a language and a code page, two 16-bit numbers; a shorter
  // value names no string table.
  if (!translation || translationBytes < 2 * sizeof(WORD))
    return Status(ERROR_RESOURCE_TYPE_NOT_FOUND);
  WORD entry[2];
  std::memcpy(entry, translation, sizeof(entry));
  resource.language = entry[0];
  resource.codePage = entry[1];
  return Status();
}

} // namespace

Status GetFileVersionStrings(VersionStrings& result, const std::wstring& path, int32_t fields) {
  VersionResource resource;
  if (const Status loaded = LoadVersionResource(path, resource); !loaded.ok())
    return loaded;
  result.clear();
  Status status;
  for (const VersionFieldName& row : kVersionFieldNames) {
    if (!(fields & row.field))
      continue;
    std::wstring value;
    if (const Status read = resource.Read(row.name, value); !read.ok()) {
      status = read;
      continue;
    }
    result[row.field] = std::move(value);
  }
  return status;
}

Status GetFileVersionString(const std::wstring& path, const wchar_t* name, std::wstring& value) {
  VersionResource resource;
  if (const Status loaded = LoadVersionResource(path, resource); !loaded.ok())
    return loaded;
  return resource.Read(name, value);
}

} // namespace quillmark
