// The machine-profile report: the values that changed since the last report
// go into the job file, which is handed to the upload component.
#pragma once

#include "jobs/ReportJob.h"
#include "jobs/UserProfileValues.h"

#include <string>

namespace quillmark {

namespace Jobs {

class UserProfile final : public ReportJob {
public:
  static constexpr std::string_view kKind = "UserProfile";
  // The OS version and the event log are read from `sources`.
  explicit UserProfile(JobFile file = {}, ProfileSources sources = {})
      : ReportJob(std::move(file), kKind), sources_(std::move(sources)) {}

  // Succeeds when nothing changed or the hand-over succeeded (the save file
  // then holds the values reported). Fails, to be run again, when the job
  // file could not be written or the hand-over failed (the error of
  // either), with ERROR_FILENAME_EXCED_RANGE when the job file, the save
  // file or a draft of either lies where the ini functions cannot reach it,
  // and with ERROR_BUSY while another thread is inside the anti-virus
  // component.
  Status Execute(JobContext& context) override;

  // What the last run collected and found changed. A run that cannot read
  // the OS version keeps the one read before.
  UserProfileValues values;
  UserProfileChanges changes;
  std::wstring saveFilePath;

private:
  const ProfileSources sources_;
};

} // namespace Jobs

} // namespace quillmark
