#include "jobs/Uninstall.h"

#include "component/MachineIdentifier.h"
#include "jobs/ReportRequest.h"

namespace Jobs {

int32_t Uninstall::Execute(int) {
  const std::wstring path = ReportPath(ReportCode::Uninstall, MachineUuid(), timeStampText);
  return SendReport(path) == ERROR_SUCCESS ? 0 : 1;
}

int64_t Uninstall::ParseTime(const std::wstring&) {
  timeValue = 0;
  return 0;
}

} // namespace Jobs
