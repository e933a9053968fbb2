/*
 * Builds the job-directory findings of `qmtool doctor`, each check turning one JobStore's folder
 * and files into a single CheckResult. CheckQueue joins PlanQueue's view of the jobs with a raw
 * listing that sorts every other file. CheckLastDelivery reads the completed files, and both it
 * and CheckQueue age jobs by the stamp their names start with, through StampAgeSeconds and
 * AgeText. CheckScanResult and CheckStateFiles share the counter file, read through
 * ReadReportedIds. The checks can run in any order, and only CheckJobDirectory writes, a probe it
 * removes at once.
 */
#include "diagnostics/InstallationChecks.h"

#include "jobs/QueuePlan.h"
#include "jobs/ReportedIds.h"
#include "jobs/ScanResult.h"
#include "jobs/UserProfileValues.h"
#include "platform/AsciiCase.h"
#include "platform/DraftFiles.h"
#include "platform/FailureTrace.h"
#include "platform/FileListing.h"
#include "platform/FileOperations.h"
#include "platform/LongPath.h"
#include "platform/NumberText.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace quillmark {

namespace {

// Joined directly to store.Directory(), which ends in a backslash; CheckQueue also uses it to know
// this file as the component's own rather than a stranger.
constexpr wchar_t kCounterFile[] = L"itemsReportedYet";
constexpr wchar_t kScanResultFile[] = L"ScanResult.xml";

// Compares only the last suffix.size() characters, ignoring ASCII case, so "A.REPORT" ends with
// ".report"; the size test keeps substr in range for names shorter than the suffix.
bool EndsWith(const std::wstring& name, std::wstring_view suffix) {
  return name.size() >= suffix.size() &&
         EqualIgnoringAsciiCase(std::wstring_view(name).substr(name.size() - suffix.size()),
                                suffix);
}

// "Alive 1, Scan 2"
std::wstring CountsText(const std::map<std::wstring, int>& counts) {
  // A std::map iterates in key order, so kinds appear sorted whatever order they were counted in;
  // an empty map gives an empty string.
  std::wstring text;
  for (const auto& [kind, count] : counts)
    text += (text.empty() ? L"" : L", ") + kind + L" " + DecimalText(count);
  return text;
}

// Joins in the vector's order with ", "; an empty vector gives an empty string.
std::wstring NamesText(const std::vector<std::wstring>& names) {
  std::wstring text;
  for (const std::wstring& name : names)
    text += (text.empty() ? L"" : L", ") + name;
  return text;
}

// The first bytes of the file at `path`; none when it cannot be opened.
std::optional<std::string> FileStart(const std::wstring& path, size_t count) {
  ScopedFile file = OpenFile(path, L"rb");
  if (!file)
    return std::nullopt;
  // fread may return fewer than `count` bytes, and resizing to what it read means a one-byte file
  // yields one byte and an empty file an empty string, not none.
  std::string bytes(count, '\0');
  bytes.resize(std::fread(bytes.data(), 1, count, file.get()));
  return bytes;
}

// Only the UTF-8 and UTF-16LE byte-order marks are recognized, so `start` needs three bytes to
// find the first; anything else, including too few bytes, gets the caller's name for a file
// without a mark.
std::wstring EncodingOf(const std::string& start, const wchar_t* withoutMark) {
  if (start.starts_with("\xEF\xBB\xBF"))
    return L"UTF-8";
  if (start.starts_with("\xFF\xFE"))
    return L"UTF-16LE";
  return withoutMark;
}

} // namespace

// Only names whose first 14 characters are all ASCII digits are parsed:
// "20091106153042#UserProfile.report" reads as 2009-11-06 15:30:42. A stamp that is no valid date,
// such as month 13, makes SystemTimeToFileTime fail and gives none. Both times are local and
// converted alike, so their difference in 100-nanosecond ticks, divided by 10,000,000, is whole
// seconds; a stamp ahead of the clock gives a negative age.
std::optional<int64_t> StampAgeSeconds(const std::wstring& fileName, const Clock& clock) {
  if (fileName.size() < 14 || !std::all_of(fileName.begin(), fileName.begin() + 14,
                                           [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return std::nullopt;
  const auto part = [&](size_t at, size_t length) {
    return static_cast<WORD>(*ReadInteger(std::wstring_view(fileName).substr(at, length)));
  };
  SYSTEMTIME stamp{};
  stamp.wYear = part(0, 4);
  stamp.wMonth = part(4, 2);
  stamp.wDay = part(6, 2);
  stamp.wHour = part(8, 2);
  stamp.wMinute = part(10, 2);
  stamp.wSecond = part(12, 2);
  const SYSTEMTIME now = clock.LocalTime();
  FILETIME then{};
  FILETIME current{};
  if (!SystemTimeToFileTime(&stamp, &then) || !SystemTimeToFileTime(&now, &current))
    return std::nullopt;
  // Joins the two 32-bit halves into one 64-bit tick count.
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return (ticks(current) - ticks(then)) / 10'000'000;
}

// Each unit starts once two of it have passed, and integer division truncates: 119 gives "119 s",
// 120 "2 min", 7199 "119 min", 7200 "2 h", 172800 "2 days".
std::wstring AgeText(int64_t seconds) {
  if (seconds < 0)
    return L"in the future";
  if (seconds < 120)
    return DecimalText(seconds) + L" s";
  if (seconds < 2 * 60 * 60)
    return DecimalText(seconds / 60) + L" min";
  if (seconds < 2 * 24 * 60 * 60)
    return DecimalText(seconds / 3600) + L" h";
  return DecimalText(seconds / 86400) + L" days";
}

// Goes from cheapest to most telling: existence, a folder rather than a file, a probe created and
// removed, then the path length; the first problem ends the check.
CheckResult CheckJobDirectory(const JobStore& store) {
  const wchar_t* name = L"job directory";
  const std::wstring& directory = store.Directory();
  // Asked without the trailing backslash, so a file in the folder's place is
  // found as the file it is.
  const Result<WIN32_FILE_ATTRIBUTE_DATA> attributes =
      FileAttributes(directory.substr(0, directory.find_last_not_of(L'\\') + 1));
  // Only a missing folder is a warning, as the component can still make it; any other error
  // reading its attributes fails.
  if (!attributes.ok()) {
    const DWORD error = attributes.status().error();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return CheckWarn(name, directory + L" does not exist",
                       L"the component makes it when the host starts it; if it stays missing, "
                       L"the host's user cannot create folders beside the host");
    return CheckFail(name, directory + L" cannot be read: " + DescribeError(error),
                     L"give the host's user access to the folder");
  }
  if (!(attributes->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return CheckFail(name, directory + L" is a file, not a folder",
                     L"remove or rename that file: no report can be queued until then");

  // A draft's name, so a probe that cannot be removed is cleared away by the
  // next worker like any draft its writer left.
  const std::wstring probe = DraftPath(directory + L"qmtool-doctor-probe");
  if (const Status created = CreateNewFile(probe); !created.ok())
    return CheckFail(name, directory + L" takes no new file: " + DescribeError(created.error()),
                     L"give the host's user write access to the folder; reports cannot be "
                     L"queued until then");
  // The probe is removed straight away, so a passing check leaves the directory as it found it.
  if (const Status removed = RemoveFile(probe); !removed.ok())
    return CheckFail(name,
                     directory + L" takes new files but they cannot be removed: " +
                         DescribeError(removed.error()),
                     L"give the host's user delete access to the folder: jobs cannot complete");

  // The longest path the ini functions must reach: a profile job's draft.
  const std::wstring longest = DraftPath(directory + L"20091106153042#UserProfile.report");
  // A warning, not a failure: the folder works, and only the jobs read through the ini functions
  // cannot.
  if (!FitsProfileFunctions(longest))
    return CheckWarn(name,
                     directory + L" takes new files, but its path (" +
                         DecimalText(static_cast<int64_t>(directory.size())) +
                         L" characters) is too long for the ini functions",
                     L"install the product in a shorter folder: installation and profile "
                     L"reports stay pending there");
  return CheckOk(name, directory + L" takes new files; its path has " +
                           DecimalText(static_cast<int64_t>(directory.size())) + L" characters");
}

// Two passes: PlanQueue gives the jobs that will run and those whose kind cannot be read, and a
// raw listing sorts every other file.
CheckResult CheckQueue(const JobStore& store) {
  const wchar_t* name = L"queue";
  const Result<std::vector<PlannedJob>> plan = PlanQueue(store);
  if (!plan.ok())
    return CheckFail(name,
                     L"the job directory cannot be listed: " + DescribeError(plan.status().error()),
                     L"see the job directory's line");

  std::map<std::wstring, int> pending;
  std::vector<std::wstring> neverRun;
  std::optional<int64_t> oldest;
  for (const PlannedJob& planned : *plan) {
    // A planned entry without a job has an unreadable kind; it is listed apart and not counted as
    // pending.
    if (!planned.job) {
      neverRun.push_back(planned.listedName);
      continue;
    }
    ++pending[planned.kind];
    // `oldest` keeps the largest age, and value_or seeds it with the first one seen. Names without
    // a readable stamp add to the count but not to the age.
    if (const auto age = StampAgeSeconds(planned.queueName, store.clock()))
      oldest = std::max(oldest.value_or(*age), *age);
  }

  std::vector<std::wstring> all;
  // Its status is not checked; whatever names it gathered are sorted below.
  static_cast<void>(ListFiles(
      store.Directory(), [](const wchar_t*) { return true; }, all));
  int completed = 0;
  std::vector<std::wstring> abandoned;
  std::vector<std::wstring> strangers;
  for (const std::wstring& file : all) {
    // Reports are the queue's jobs, already counted from the plan.
    if (EndsWith(file, L".report"))
      continue;
    if (EndsWith(file, L".completed"))
      ++completed;
    else if (EndsWith(file, kDraftSuffix)) {
      // Only drafts that IsAbandonedDraft accepts are named; other drafts are not mentioned.
      if (IsAbandonedDraft(store.Directory(), file))
        abandoned.push_back(file);
    } else if (!EqualIgnoringAsciiCase(std::wstring_view(file), std::wstring_view(kCounterFile)) &&
               !EqualIgnoringAsciiCase(std::wstring_view(file),
                                       std::wstring_view(kUserProfileSaveFile))) {
      strangers.push_back(file);
    }
  }
  std::vector<std::wstring> dueForCleanUp;
  // With an empty pattern nothing is listed and 0 are shown as due; a List failure is not checked
  // either.
  if (const std::wstring pattern = store.CompletedCleanUpPattern(); !pattern.empty())
    static_cast<void>(store.List(pattern, dueForCleanUp));

  int pendingCount = 0;
  for (const auto& [kind, count] : pending)
    pendingCount += count;
  std::wstring found = DecimalText(pendingCount) + L" pending";
  if (pendingCount > 0) {
    found += L" (" + CountsText(pending) + L")";
    if (oldest)
      found += L", the oldest " + AgeText(*oldest) + L" old";
  }
  if (!neverRun.empty())
    found += L"; can never run (kind unreadable): " + NamesText(neverRun);
  found += L"; " + DecimalText(completed) + L" completed, " +
           DecimalText(static_cast<int64_t>(dueForCleanUp.size())) + L" due for clean-up";
  if (!abandoned.empty())
    found += L"; drafts of ended writers: " + NamesText(abandoned);
  if (!strangers.empty())
    found += L"; not jobs: " + NamesText(strangers);

  std::wstring advice;
  const auto advise = [&](const std::wstring& text) {
    advice += (advice.empty() ? L"" : L"; ") + text;
  };
  CheckLevel level = CheckLevel::Ok;
  // The limits are one day and seven days: a 3-day-old job gives Warn, an 8-day-old one Fail.
  if (oldest && *oldest > kStalePendingSeconds) {
    level = *oldest > kLostPendingSeconds ? CheckLevel::Fail : CheckLevel::Warn;
    advise(L"reports are not leaving this machine: see the report server and upload "
           L"component lines");
  }
  // std::max on the enum relies on its order Ok, Warn, Fail, so a Fail set by age stays a Fail.
  if (!neverRun.empty() || !abandoned.empty() || !strangers.empty())
    level = std::max(level, CheckLevel::Warn);
  if (!neverRun.empty())
    advise(L"delete the files whose kind cannot be read");
  if (!abandoned.empty())
    advise(L"the next start of the component removes the drafts");
  if (!strangers.empty())
    advise(L"the other files are not the component's: remove them if nothing else needs them");
  return {name, level, found, advice};
}

// Completed names start with a fixed-width digit stamp, so the greatest string of each kind is the
// newest; newest[] starts each kind at an empty string, which any name exceeds.
CheckResult CheckLastDelivery(const JobStore& store) {
  const wchar_t* name = L"last delivery";
  std::vector<std::wstring> completed;
  static_cast<void>(store.List(L"\\.completed$", completed));
  // The newest stamp of each kind; stamps sort as they read.
  std::map<std::wstring, std::wstring> newest;
  for (const std::wstring& file : completed) {
    std::wstring& kept = newest[JobKindOf(file)];
    kept = std::max(kept, file);
  }
  if (newest.empty())
    return CheckWarn(name, L"no completed job in the job directory",
                     L"completed jobs are kept for a day; with none, nothing has been delivered "
                     L"lately: see the queue, report server and upload component lines");
  std::wstring found;
  std::optional<int64_t> latest;
  for (const auto& [kind, file] : newest) {
    const std::optional<int64_t> age = StampAgeSeconds(file, store.clock());
    found += (found.empty() ? L"" : L", ") + kind + L" " +
             (age ? AgeText(*age) + L" ago" : std::wstring(L"at an unknown time"));
    if (age)
      latest = std::min(latest.value_or(*age), *age);
  }
  // `latest` keeps the smallest age, the newest delivery of any kind, and only if even that is
  // over two days is there a warning. Ages that cannot be read are left out, so if none can be
  // read the check is Ok.
  if (latest && *latest > 2 * kStalePendingSeconds)
    return CheckWarn(name, found,
                     L"nothing was delivered for days: see the queue, report server and upload "
                     L"component lines");
  return CheckOk(name, found);
}

CheckResult CheckScanResult(const std::wstring& moduleDirectory, const JobStore& store) {
  const wchar_t* name = L"scan result";
  const std::wstring path = moduleDirectory + kScanResultFile;
  const Result<WIN32_FILE_ATTRIBUTE_DATA> attributes = FileAttributes(path);
  // Any failure to read the attributes counts as no scan result.
  if (!attributes.ok())
    return CheckOk(name, L"no " + std::wstring(kScanResultFile) + L": no findings to report");
  const Result<std::vector<ScanItem>> items = ReadScanResult(path);
  // Checked before ok(): a file that is too large gets its own failure, with its size taken from
  // the attributes read above by joining the two 32-bit halves.
  if (items.status().error() == ERROR_FILE_TOO_LARGE) {
    const uint64_t size =
        (static_cast<uint64_t>(attributes->nFileSizeHigh) << 32) | attributes->nFileSizeLow;
    return CheckFail(name,
                     path + L" is larger than the component reads (" +
                         DecimalText(static_cast<int64_t>(size)) + L" bytes, limit " +
                         DecimalText(static_cast<int64_t>(kMaxScanResultBytes)) + L")",
                     L"its findings are not reported until it is smaller: run a new scan, which "
                     L"writes the file again, or delete the file");
  }
  if (!items.ok())
    return CheckFail(
        name, path + L" cannot be read as a scan result: " + DescribeError(items.status().error()),
        L"run a new scan, which writes the file again, or delete the file");
  std::vector<int32_t> reported;
  const CounterFileRead counter = ReadReportedIds(store.Directory() + kCounterFile, reported);
  // binary_search requires `reported` to be sorted ascending. The count is made even when the
  // counter file failed, and is then shown beside the failure.
  const auto unreported = std::ranges::count_if(
      *items, [&](const ScanItem& item) { return !std::ranges::binary_search(reported, item.id); });
  std::wstring found = path + L": " + DecimalText(static_cast<int64_t>(items->size())) +
                       L" findings, " + DecimalText(unreported) + L" not yet reported";
  if (counter == CounterFileRead::Failed)
    return CheckFail(name, found + L"; the counter file cannot be read",
                     L"see the state files line");
  return CheckOk(name, found);
}

CheckResult CheckStateFiles(const JobStore& store) {
  const wchar_t* name = L"state files";
  std::wstring found;
  CheckLevel level = CheckLevel::Ok;
  std::wstring advice;

  const std::wstring counterPath = store.Directory() + kCounterFile;
  std::vector<int32_t> ids;
  // Each of the three read outcomes sets the first part of `found`, and only a failure raises the
  // level.
  switch (ReadReportedIds(counterPath, ids)) {
  case CounterFileRead::Missing:
    found = L"counter file not written yet";
    break;
  case CounterFileRead::Read:
    // A counter file that cannot be opened here gives "" and so is shown as UTF-8 without a mark.
    found = L"counter file " +
            EncodingOf(FileStart(counterPath, 3).value_or(""), L"UTF-8 without a byte-order mark") +
            L", " + DecimalText(static_cast<int64_t>(ids.size())) + L" IDs";
    break;
  case CounterFileRead::Failed:
    found = L"counter file cannot be read";
    level = CheckLevel::Fail;
    advice = L"give the host's user access to " + counterPath +
             L"; until then findings are not counted and may be reported again";
    break;
  }

  const std::wstring savePath = store.Directory() + kUserProfileSaveFile;
  // Any attribute failure counts as not written yet. A file that exists but cannot be opened is a
  // failure, and its advice is added to any the counter file gave.
  if (!FileAttributes(savePath).ok()) {
    found += L"; profile save file not written yet";
  } else if (const std::optional<std::string> start = FileStart(savePath, 2)) {
    found += L"; profile save file " + EncodingOf(*start, L"ANSI");
  } else {
    found += L"; profile save file cannot be read";
    level = CheckLevel::Fail;
    advice += (advice.empty() ? L"" : L"; ") + (L"give the host's user access to " + savePath +
                                                L"; until then the profile is reported again");
  }
  return {name, level, found, advice};
}

} // namespace quillmark
