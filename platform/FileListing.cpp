/*
 * Lists the plain files of one directory with FindFirstFileW and FindNextFileW, passes each name
 * through the caller's filter, and maps the normal end of the listing to success.
 */
#include "platform/FileListing.h"

#include "platform/LongPath.h"
#include "platform/ScopedHandle.h"

#include <windows.h>

#include <cwchar>

namespace quillmark {

namespace {

bool IsSeparator(wchar_t unit) {
  return unit == L'\\' || unit == L'/';
}

bool IsDotEntry(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

} // namespace

Status ListFiles(const std::wstring& directory,
                 const std::function<bool(const wchar_t* name)>& keep,
                 std::vector<std::wstring>& names) {
  // An empty directory would make the search "\*", the root of the current
  // drive.
  if (directory.empty())
    return Status(ERROR_PATH_NOT_FOUND);
  std::wstring search = directory;
  // For example, both "C:\dir" and "C:\dir\" become "C:\dir\*".
  if (!IsSeparator(search.back()))
    search += L'\\';
  search += L'*';
  // Only a search string of MAX_PATH units or more gets the long form. Shorter ones are passed as
  // they are.
  if (search.size() >= MAX_PATH)
    search = MakeLongPath(search);

  WIN32_FIND_DATAW entry;
  ScopedFindHandle find(FindFirstFileW(search.c_str(), &entry));
  // Returns before anything is appended, so `names` is unchanged.
  if (!find)
    return Status::LastError();
  do {
    // Dot entries and subdirectories are skipped before `keep` is called, so the filter only ever
    // sees files.
    if (IsDotEntry(entry.cFileName) || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    if (keep(entry.cFileName))
      names.emplace_back(entry.cFileName);
  } while (FindNextFileW(find.get(), &entry));
  // Read right after FindNextFileW fails. ERROR_NO_MORE_FILES is the normal end, and any other
  // code reports an early stop.
  const DWORD stopped = GetLastError();
  return Status(stopped == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : stopped);
}

} // namespace quillmark
