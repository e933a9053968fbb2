// The uninstallation report (report code 10).
#pragma once

#include "jobs/ReportJob.h"

namespace quillmark {

namespace Jobs {

class Uninstall final : public ReportJob {
public:
  static constexpr std::string_view kKind = "Uninstall";
  explicit Uninstall(JobFile file = {}) : ReportJob(std::move(file), kKind) {}

  // Sends the report with the machine identifier and the job's time stamp.
  // Succeeds once the server has taken it or refused it for good; fails, to
  // be tried again, with the error of the request. While the host waits for it
  // before the product goes, it is sent whatever the server's wait.
  Status Execute(JobContext& context) override;

  // Uninstall jobs queue after all others.
  int64_t timeValue() const override { return 0; }
};

} // namespace Jobs

} // namespace quillmark
