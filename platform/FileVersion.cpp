#include "platform/FileVersion.h"

#include "platform/LongPath.h"

#include <array>
#include <cstring>
#include <cwchar>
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

Status GetFileVersionStrings(VersionStrings& result, const std::wstring& path, int32_t fields) {
  const std::wstring longPath = MakeLongPath(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(longPath.c_str(), &ignored);
  if (size == 0)
    return Status(LastErrorOr(ERROR_RESOURCE_DATA_NOT_FOUND));
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(longPath.c_str(), 0, size, block.data()))
    return Status(LastErrorOr(ERROR_RESOURCE_DATA_NOT_FOUND));

  void* translation = nullptr;
  UINT translationBytes = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &translationBytes))
    return Status(LastErrorOr(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // One entry is a language and a code page, two 16-bit numbers; a shorter
  // value names no string table.
  if (!translation || translationBytes < 2 * sizeof(WORD))
    return Status(ERROR_RESOURCE_TYPE_NOT_FOUND);
  WORD entry[2];
  std::memcpy(entry, translation, sizeof(entry));
  const WORD language = entry[0];
  const WORD codePage = entry[1];

  result.clear();
  DWORD status = ERROR_SUCCESS;
  std::array<wchar_t, kQueryCapacity> query{};
  for (const VersionFieldName& row : kVersionFieldNames) {
    if (!(fields & row.field))
      continue;
    // Language and code page, four hex digits each.
    wsprintfW(query.data(), L"\\StringFileInfo\\%04x%04x\\%s", language, codePage, row.name);
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.data(), &text, &length)) {
      status = LastErrorOr(ERROR_RESOURCE_TYPE_NOT_FOUND);
      continue;
    }
    // The length counts characters; stop at the terminator within it.
    const wchar_t* chars = static_cast<const wchar_t*>(text);
    result[row.field] = chars ? std::wstring(chars, wcsnlen(chars, length)) : std::wstring();
  }
  return Status(status);
}

} // namespace quillmark
