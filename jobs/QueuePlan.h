// The order in which a dispatch queues the pending job files, and the name
// each is queued under.
#pragma once

#include "jobs/JobStore.h"
#include "jobs/ReportJob.h"

#include <memory>
#include <string>
#include <vector>

namespace quillmark {

// One pending file as a dispatch queues it.
struct PlannedJob {
  std::wstring listedName;
  // The name it runs under: the listed one, or, for a stem without "#", the
  // stamped name a dispatch renames it to.
  std::wstring queueName;
  std::wstring kind;
  // The job made for it, for its file under the queue name; none when its kind cannot
  // be read.
  std::unique_ptr<Jobs::ReportJob> job;
};

// The kind a well-formed job file name holds: the part of its stem after the
// first "#".
std::wstring JobKindOf(const std::wstring& fileName);

// The name a dispatch gives a pending file whose stem has no "#": the current
// time stamp, "#", the stem and ".report". Empty for a name that has a "#".
std::wstring StampedJobName(const std::wstring& fileName, const Clock& clock);

// The pending files of `store` in the order a dispatch runs them: the largest
// time value first, equal values in listing order, then the files whose kind
// cannot be read. Fails when the directory cannot be listed at all.
Result<std::vector<PlannedJob>> PlanQueue(const JobStore& store);

// Puts `plan` in that order.
void OrderQueue(std::vector<PlannedJob>& plan);

} // namespace quillmark
