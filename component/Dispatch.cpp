#include "component/Dispatch.h"

#include "jobs/QueuePlan.h"
#include "platform/FileOperations.h"

#include <vector>

namespace quillmark {

Status DispatchJobs(ReporterState& state, const JobStore& store) {
  Result<std::vector<PlannedJob>> plan = PlanQueue(store);
  state.jobs.clear();
  if (!plan.ok())
    return plan.status();
  const std::wstring& directory = store.Directory();
  for (PlannedJob& planned : plan.value()) {
    if (!planned.job)
      continue;
    // A file that cannot be renamed to its stamped name stays as it is until
    // a later dispatch.
    if (planned.queueName != planned.listedName) {
      Status moved(ERROR_CANCELLED);
      state.cancel.RunUnlessCancelled([&] {
        moved = RenameFile(directory + planned.listedName, directory + planned.queueName);
      });
      if (!moved.ok())
        continue;
    }
    state.jobs.push_back(std::move(planned.job));
  }
  return Status();
}

} // namespace quillmark
