// The uninstallation report (report code 10).
#pragma once

#include "jobs/ReportJob.h"

namespace Jobs {

class Uninstall final : public ReportJob {
public:
  // Sends the report with the machine identifier and the job's time stamp.
  // Returns 0 once the server has answered, 1 to be tried again.
  int32_t Execute(int reserved) override;

  // Uninstall jobs queue after all others: their time value is 0.
  int64_t ParseTime(const std::wstring& fileName) override;
};

} // namespace Jobs
