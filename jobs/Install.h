// The installation reports of the products Tal (report code 11) and Pym
// (report code 12), as the job file lists them.
#pragma once

#include "jobs/ReportJob.h"

namespace quillmark {

namespace Jobs {

class Install final : public ReportJob {
public:
  static constexpr std::string_view kKind = "Install";
  explicit Install(JobFile file = {}) : ReportJob(std::move(file), kKind) {}

  // Sends the report of each product that the job file marks "Installed" and
  // not yet "Reported", and marks each one the server answered. Succeeds when
  // every product to report has been reported and marked; otherwise fails
  // with the last failure, to finish on the next pass. A report the process
  // sent is not sent again by it: when its mark cannot be saved, the next
  // runs, whichever job object makes them, only try to save the mark.
  Status Execute(JobContext& context) override;

  // Install jobs queue after all others.
  int64_t timeValue() const override { return 0; }
};

} // namespace Jobs

} // namespace quillmark
