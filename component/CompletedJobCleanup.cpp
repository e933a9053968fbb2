#include "component/CancellationToken.h"
#include "component/ProcessState.h"
#include "component/Worker.h"
#include "platform/Clock.h"
#include "platform/DraftFiles.h"
#include "platform/FileListing.h"
#include "platform/FileOperations.h"

#include <windows.h>

#include <string>
#include <vector>

void CleanUpCompletedJobs() {
  unsigned year = 0;
  unsigned day = 0;
  GetLocalDate(&year, nullptr, &day);
  if (day == 1)
    return;

  // A completed file's name starts with its job's "YYYYMMDDhhmmss": this
  // matches this year's files stamped on yesterday's day number, in any month.
  const std::wstring pattern =
      L"^" + ZeroPadded(year, 4) + L".." + ZeroPadded(day - 1, 2) + L".*\\.completed$";

  const std::wstring& directory = JobDirectory();
  std::vector<std::wstring> names;
  ListMatchingFiles(directory, pattern, names);
  for (const std::wstring& name : names) {
    if (!RunSideEffect([&] { RemoveFile(directory + name); }))
      return;
  }
}

void RemoveAbandonedDrafts() {
  // Hand-ins and other hosts sharing the directory write drafts outside this
  // process's pass lock, so only drafts whose writer has ended are removed.
  const std::wstring& directory = JobDirectory();
  std::vector<std::wstring> names;
  ListMatchingFiles(directory, L"\\" + std::wstring(kDraftSuffix) + L"$", names);
  for (const std::wstring& name : names) {
    if (!IsAbandonedDraft(directory, name))
      continue;
    if (!RunSideEffect([&] { RemoveFile(directory + name); }))
      return;
  }
}
