#include "platform/FileListing.h"

#include "pattern/PatternMatcher.h"
#include "platform/LongPath.h"
#include "platform/ScopedHandle.h"

#include <windows.h>

namespace {

bool IsSeparator(wchar_t unit) {
  return unit == L'\\' || unit == L'/';
}

bool IsDotEntry(const wchar_t* name) {
  return lstrcmpiW(name, L".") == 0 || lstrcmpiW(name, L"..") == 0;
}

} // namespace

int ListMatchingFiles(const std::wstring& directory, const std::wstring& pattern,
                      std::vector<std::wstring>& names) {
  // An empty directory would make the search "\*", the root of the current
  // drive.
  if (directory.empty())
    return -1;
  std::wstring search = directory;
  if (!IsSeparator(search.back()))
    search += L'\\';
  search += L'*';
  if (search.size() >= MAX_PATH)
    search = MakeLongPath(search);

  PatternMatcher matcher;
  matcher.Parse(pattern.c_str(), false);
  MatchContext context;

  WIN32_FIND_DATAW entry;
  ScopedFindHandle find(FindFirstFileW(search.c_str(), &entry));
  if (!find)
    return -1;
  do {
    if (IsDotEntry(entry.cFileName) || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    if (matcher.Match(entry.cFileName, context))
      names.emplace_back(entry.cFileName);
  } while (FindNextFileW(find.get(), &entry));
  return GetLastError() == ERROR_NO_MORE_FILES ? 0 : -2;
}
