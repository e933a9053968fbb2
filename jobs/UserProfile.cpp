#include "jobs/UserProfile.h"

#include "component/MachineIdentifier.h"
#include "component/ProcessState.h"
#include "jobs/ComponentBridge.h"
#include "platform/CancellationToken.h"
#include "platform/DraftFiles.h"
#include "platform/FileOperations.h"
#include "platform/LongPath.h"

#include <windows.h>

#include <utility>

namespace Jobs {

namespace {

// The next save file, written beside it: it replaces the save file whole
// after a successful hand-over and is removed on every other path.
class SaveFileDraft {
public:
  SaveFileDraft(std::wstring saveFilePath, std::wstring draftPath)
      : saveFilePath_(std::move(saveFilePath)), draftPath_(std::move(draftPath)) {}
  // Only this thread writes under this name, so removing it is safe even
  // after the worker was stopped.
  ~SaveFileDraft() {
    if (!replaced_)
      RemoveFile(draftPath_);
  }
  SaveFileDraft(const SaveFileDraft&) = delete;
  SaveFileDraft& operator=(const SaveFileDraft&) = delete;

  bool Write(const UserProfileValues& values) {
    return WriteSaveFileDraft(saveFilePath_, draftPath_, values);
  }
  // The values as the save file keeps them: trimmed, unquoted, cut, and in
  // an ANSI file with "?" for what the code page lacks.
  UserProfileValues Read() const { return ReadSavedProfile(draftPath_); }
  void ReplaceSaveFile() { replaced_ = RenameFileReplacing(draftPath_, saveFilePath_); }

private:
  const std::wstring saveFilePath_;
  const std::wstring draftPath_;
  bool replaced_ = false;
};

} // namespace

int32_t UserProfile::Execute(int) {
  saveFilePath = JobDirectory() + kUserProfileSaveFile;
  const std::wstring draftPath = DraftPath(saveFilePath);
  // Staying pending loses nothing: the job runs again should the paths
  // become reachable, and nothing is reported that could not be saved.
  if (!FitsProfileFunctions(filePath) || !FitsProfileFunctions(saveFilePath) ||
      !FitsProfileFunctions(draftPath)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 1;
  }
  values = CollectUserProfile(ModuleDirectory(), values.osVersion, sources);

  // Compared in the form the save file keeps, or a value it cannot keep as
  // it is would be reported on every run. Without a draft the save file
  // cannot be written either, and the values themselves are compared.
  SaveFileDraft draft(saveFilePath, draftPath);
  bool drafted = false;
  RunSideEffect([&] { drafted = draft.Write(values); });
  changes = CompareProfiles(drafted ? draft.Read() : values, ReadSavedProfile(saveFilePath));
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
  // A save file that cannot be replaced only means the values are reported
  // once more.
  if (drafted)
    RunSideEffect([&] { draft.ReplaceSaveFile(); });
  return 0;
}

} // namespace Jobs
