#include "platform/DraftFiles.h"

#include <windows.h>

bool ReplaceProfileString(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                          const wchar_t* value) {
  const std::wstring draft = path + kDraftSuffix;
  if (CopyFileW(path.c_str(), draft.c_str(), FALSE) &&
      WritePrivateProfileStringW(section, key, value, draft.c_str()) &&
      MoveFileExW(draft.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  DeleteFileW(draft.c_str());
  return false;
}
