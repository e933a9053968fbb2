#include "jobs/UserProfile.h"

#include "jobs/ComponentBridge.h"
#include "jobs/JobContext.h"
#include "platform/DraftFiles.h"
#include "platform/FileOperations.h"
#include "platform/LongPath.h"

#include <windows.h>

#include <utility>

namespace quillmark {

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
      static_cast<void>(RemoveFile(draftPath_));
  }
  SaveFileDraft(const SaveFileDraft&) = delete;
  SaveFileDraft& operator=(const SaveFileDraft&) = delete;

  Status Write(const UserProfileValues& values) {
    return WriteSaveFileDraft(saveFilePath_, draftPath_, values);
  }
  // The values as the save file keeps them: trimmed, unquoted, cut, and in
  // an ANSI file with "?" for what the code page lacks.
  UserProfileValues Read() const { return ReadSavedProfile(draftPath_); }
  void ReplaceSaveFile() { replaced_ = RenameFileReplacing(draftPath_, saveFilePath_).ok(); }

private:
  const std::wstring saveFilePath_;
  const std::wstring draftPath_;
  bool replaced_ = false;
};

} // namespace

Status UserProfile::Execute(JobContext& context) {
  saveFilePath = context.store.Directory() + kUserProfileSaveFile;
  const std::wstring draftPath = DraftPath(saveFilePath);
  // Staying pending loses nothing: the job runs again should the paths
  // become reachable, and nothing is reported that could not be saved.
  if (!FitsProfileFunctions(DraftPath(file().path())) || !FitsProfileFunctions(saveFilePath) ||
      !FitsProfileFunctions(draftPath))
    return Status(ERROR_FILENAME_EXCED_RANGE);
  // Collecting searches the event log and asks the anti-virus component:
  // without an uploader to take the report, nothing is collected.
  if (!context.reporting.On())
    return Status(ERROR_ACCESS_DISABLED_BY_POLICY);
  const std::shared_ptr<ComponentBridge> bridge = context.uploader();
  if (!HasUploader(bridge.get()))
    return Status(ERROR_MOD_NOT_FOUND);
  {
    // A pass that Stop abandoned may still be inside the anti-virus
    // component; the job waits for a pass that finds it free.
    const std::unique_lock antivirus(context.antivirusCalls, std::try_to_lock);
    if (!antivirus)
      return Status(ERROR_BUSY);
    values = CollectUserProfile(context.moduleDirectory, values.osVersion, sources_);
  }
  if (context.cancel.IsCancelled())
    return Status(ERROR_CANCELLED);

  // Compared in the form the save file keeps, or a value it cannot keep as
  // it is would be reported on every run. Without a draft the save file
  // cannot be written either, and the values themselves are compared.
  SaveFileDraft draft(saveFilePath, draftPath);
  const bool drafted = draft.Write(values).ok();
  changes = CompareProfiles(drafted ? draft.Read() : values, ReadSavedProfile(saveFilePath));
  if (!changes.Any())
    return Status();

  // A job file without its section must not be handed over: the values
  // would then be stored as reported without having been. The section is
  // written anew each run, so no value of an earlier failed run is reported.
  const Status written = ReplaceProfile(
      file().path(),
      [&](const std::wstring& job) {
        return WriteProfileSection(job, context.machineUuid, values, changes);
      },
      context.cancel);
  if (!written.ok())
    return written;

  // Asked right before the hand-over: nothing leaves once reporting is off.
  if (!context.reporting.On())
    return Status(ERROR_ACCESS_DISABLED_BY_POLICY);
  const Status handedOver =
      Status::FromHresult(HandOverFile(bridge.get(), file().path(), kUserProfileUploadKind));
  if (!handedOver.ok())
    return handedOver;
  // A save file that cannot be replaced only means the values are reported
  // once more.
  if (drafted)
    context.cancel.RunUnlessCancelled([&] { draft.ReplaceSaveFile(); });
  return Status();
}

} // namespace Jobs

} // namespace quillmark
