// The base of every report job: a job object bound to its job file.
#pragma once

#include "jobs/JobFile.h"
#include "platform/Status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quillmark {

struct JobContext;

namespace Jobs {

class ReportJob {
public:
  // The kind a plain job, one without a class of its own, runs as.
  static constexpr std::string_view kKind = "ReportJob";

  // `kind` names the job's class, as the factory's table of kinds does; it
  // must outlive the job (a literal).
  explicit ReportJob(JobFile file = {}, std::string_view kind = kKind)
      : file_(std::move(file)), kind_(kind) {}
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
  std::string_view kind() const { return kind_; }

  const JobFile& file() const { return file_; }

  // Where the job queues: the largest value first.
  virtual int64_t timeValue() const { return file_.timeValue(); }

private:
  const JobFile file_;
  std::string_view kind_;
};

} // namespace Jobs

} // namespace quillmark
