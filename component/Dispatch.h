// Rebuilding the in-memory job queue from the job directory.
#pragma once

#include "component/ReporterState.h"

#include <memory>
#include <string>
#include <vector>

// Replaces the queue with one job per pending file of the job directory,
// newest first. A file that cannot be given a well-formed name, or whose job
// cannot be made, stays pending for a later dispatch.
void DispatchJobs(ReporterState& state);

// The filter that lists pending job files.
inline constexpr wchar_t kPendingJobPattern[] = L"\\.report$";

// The kind a well-formed job file name holds: the part of its stem after the
// first "#".
std::wstring JobKindOf(const std::wstring& fileName);

// The name a dispatch gives a pending file whose stem has no "#": the current
// time stamp, "#", the stem and ".report". Empty for a name that has a "#".
std::wstring StampedJobName(const std::wstring& fileName);

// Orders a queue for running: the largest time value first, equal values in
// the order they were listed.
void SortJobQueue(std::vector<std::unique_ptr<Jobs::ReportJob>>& jobs);
