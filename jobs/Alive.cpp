#include "jobs/Alive.h"

#include "component/MachineIdentifier.h"
#include "jobs/ReportRequest.h"

namespace Jobs {

int32_t Alive::Execute(int) {
  const std::wstring path = ReportPath(ReportCode::Heartbeat, MachineUuid(), timeStampText);
  return SendReport(path) == ERROR_SUCCESS ? 0 : 1;
}

} // namespace Jobs
