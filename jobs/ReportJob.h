// The base of every report job: a job object bound to its job file.
#pragma once

#include "platform/Clock.h"
#include "platform/Status.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmark {

struct JobContext;

namespace Jobs {

class ReportJob {
public:
  // The kind a plain job, one without a class of its own, runs as.
  static constexpr std::string_view kKind = "ReportJob";

  // `kind` names the job's class, as the factory's table of kinds does; it
  // must outlive the job (a literal).
  explicit ReportJob(std::string_view kind = kKind) : kind_(kind) {}
  virtual ~ReportJob() = default;
  ReportJob(const ReportJob&) = delete;
  ReportJob& operator=(const ReportJob&) = delete;

  // Succeeds when the job is done; a failure, which says why, keeps it for
  // the next pass. A plain job has nothing to do.
  virtual Status Execute(JobContext& context);

  // Turns the job file into its completed file. Fails only when the pending
  // file could be neither renamed nor deleted and is still there.
  virtual Status Complete();

  // The kind the job runs as: "ReportJob", "Alive", ...
  std::wstring GetKindName() const;

  // Sets timeValue from the job file's name and returns it; a name without
  // a "#" keeps the value it has, one whose digits read as 0 takes `clock`'s.
  virtual int64_t ParseTime(const std::wstring& fileName, const Clock& clock);

  int64_t timeValue = 0;
  std::wstring filePath;
  std::wstring completedPath;
  std::wstring timeStampText;

private:
  std::string_view kind_;
};

} // namespace Jobs

} // namespace quillmark
