// The heartbeat report: the product is installed and running on this machine.
#pragma once

#include "jobs/ReportJob.h"

namespace Jobs {

class Alive final : public ReportJob {
public:
  // Sends the heartbeat with the machine identifier and the job's time stamp.
  // Returns 0 once the server has answered, 1 to be tried again.
  int32_t Execute(int reserved) override;
};

} // namespace Jobs
