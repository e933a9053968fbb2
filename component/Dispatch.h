// Rebuilding the in-memory job queue from the job directory.
#pragma once

#include "component/ReporterState.h"
#include "jobs/JobStore.h"

namespace quillmark {

// Replaces the queue with one job per pending file of `store`, in the order
// the queue plan gives. A file that cannot be given a well-formed name, or
// whose job cannot be made, stays pending for a later dispatch.
// Fails when the directory cannot be listed; the queue is then empty.
Status DispatchJobs(ReporterState& state, const JobStore& store);

} // namespace quillmark
