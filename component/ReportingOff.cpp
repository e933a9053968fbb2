#include "component/ReportingOff.h"

#include "component/MachineIdentifier.h"
#include "component/ProcessState.h"
#include "jobs/UserProfileValues.h"
#include "platform/FileOperations.h"
#include "platform/MachineGuid.h"

#include <mutex>

namespace quillmark {

void ClearWhileReportingOff(ProcessState& process, const JobStore& store,
                            const CancellationToken& cancel) {
  store.DeleteMatching(kPendingJobPattern, cancel);
  if (!store.Directory().empty())
    static_cast<void>(RemoveFile(store.Directory() + kUserProfileSaveFile));
  std::lock_guard lock(process.setupLock);
  static_cast<void>(ForgetMachineGuid());
  process.machineUuid.clear();
}

void EnsureMachineIdentifier(ProcessState& process) {
  if (MachineUuid(process).empty())
    EstablishMachineIdentifier(process);
}

} // namespace quillmark
