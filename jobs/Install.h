// The installation reports of the products Tal (report code 11) and Pym
// (report code 12), as the job file lists them.
#pragma once

#include "jobs/ReportJob.h"

namespace Jobs {

class Install final : public ReportJob {
public:
  // Sends the report of each product that the job file marks "Installed" and
  // not yet "Reported", and marks each one the server answered. Returns 0 when
  // every product to report has been reported and marked, 1 to finish on the
  // next pass (the thread's last error then holds the last failure). A report
  // this object sent is not sent again by it: when its mark cannot be saved,
  // the next runs only try to save the mark.
  int32_t Execute(int reserved) override;

  // Install jobs queue after all others: their time value is 0.
  int64_t ParseTime(const std::wstring& fileName) override;

private:
  // Per product, in send order: sent by this object, mark not saved yet.
  bool sentUnmarked_[2] = {false, false};
};

} // namespace Jobs
