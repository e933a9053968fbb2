#include "component/ProcessState.h"
#include "component/Worker.h"
#include "jobs/JobFile.h"
#include "platform/Clock.h"
#include "platform/DraftFiles.h"

#include <string>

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

  DeleteMatchingFiles(JobDirectory(), pattern);
}

void RemoveAbandonedDrafts() {
  // Hand-ins and other hosts sharing the directory write drafts outside this
  // process's pass lock, so only drafts whose writer has ended are removed.
  const std::wstring& directory = JobDirectory();
  DeleteMatchingFiles(directory, L"\\" + std::wstring(kDraftSuffix) + L"$",
                      [&](const std::wstring& name) { return IsAbandonedDraft(directory, name); });
}
