// Checks of one installation's job directory and of the files the jobs read,
// as `qmtool doctor` reports them. They read through the same code the jobs
// use; the only change they make is the job directory's probe file, created
// and removed at once.
#pragma once

#include "diagnostics/CheckResult.h"
#include "jobs/JobStore.h"

#include <string>

namespace quillmark {

// Pending jobs older than this are reported as a warning, older than the
// second as a failure: a reachable server takes them within minutes.
inline constexpr int64_t kStalePendingSeconds = 24 * 60 * 60;
inline constexpr int64_t kLostPendingSeconds = 7 * 24 * 60 * 60;

// Whether the job directory exists, takes a new file, and leaves room in its
// path for the job files the ini functions must reach.
CheckResult CheckJobDirectory(const JobStore& store);

// The pending jobs by kind and the oldest one's age, those that can never
// run, and what else lies in the directory: completed files the next
// clean-up removes, drafts of writers that have ended, files of no job.
CheckResult CheckQueue(const JobStore& store);

// The newest completed job of each kind and its age.
CheckResult CheckLastDelivery(const JobStore& store);

// Whether "ScanResult.xml" in `moduleDirectory` parses, how many findings it
// holds and how many of them the counter file has not seen.
CheckResult CheckScanResult(const std::wstring& moduleDirectory, const JobStore& store);

// Whether the counter and profile save files can be read, and in which
// encoding they are.
CheckResult CheckStateFiles(const JobStore& store);

// The age in seconds of a job whose file name starts with its time stamp
// "YYYYMMDDhhmmss", by `clock`'s local time; none for a name without one.
std::optional<int64_t> StampAgeSeconds(const std::wstring& fileName, const Clock& clock);

// An age as people say it: "45 s", "12 min", "5 h", "3 days".
std::wstring AgeText(int64_t seconds);

} // namespace quillmark
