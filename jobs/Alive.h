// The heartbeat report: the product is installed and running on this machine.
#pragma once

#include "jobs/ReportJob.h"

namespace quillmark {

namespace Jobs {

class Alive final : public ReportJob {
public:
  static constexpr std::string_view kKind = "Alive";
  explicit Alive(JobFile file = {}) : ReportJob(std::move(file), kKind) {}

  // Sends the heartbeat with the machine identifier and the job's time stamp.
  // Succeeds once the server has taken it or refused it for good; fails, to
  // be tried again, with the error of the request.
  Status Execute(JobContext& context) override;
};

} // namespace Jobs

} // namespace quillmark
