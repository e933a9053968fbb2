#include "jobs/UserProfile.h"

#include "component/CancellationToken.h"
#include "component/MachineIdentifier.h"
#include "component/ProcessState.h"
#include "jobs/ComponentBridge.h"

namespace Jobs {

int32_t UserProfile::Execute(int) {
  saveFilePath = JobDirectory() + kUserProfileSaveFile;
  values = CollectUserProfile(ModuleDirectory(), values.osVersion, readOsVersion);
  changes = CompareProfiles(values, ReadSavedProfile(saveFilePath));
  if (!changes.Any())
    return 0;

  // A job file without its section must not be handed over: the values
  // would then be stored as reported without having been.
  bool written = false;
  RunSideEffect([&] { written = WriteProfileSection(filePath, MachineUuid(), values, changes); });
  if (!written || WorkerCancelled())
    return 1;

  if (FAILED(HandOverFile(GetComponentBridge(), filePath, kUserProfileUploadKind)))
    return 1;
  // A save file that cannot be written only means the values are reported
  // once more.
  RunSideEffect([&] { WriteSavedProfile(saveFilePath, values); });
  return 0;
}

} // namespace Jobs
