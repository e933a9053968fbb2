#include "jobs/Uninstall.h"

#include "jobs/JobContext.h"

namespace quillmark {

namespace Jobs {

Status Uninstall::Execute(JobContext& context) {
  const std::wstring path = ReportPath(ReportCode::Uninstall, context.machineUuid, timeStampText);
  return context.sender.Send(path);
}

int64_t Uninstall::ParseTime(const std::wstring&, const Clock&) {
  timeValue = 0;
  return 0;
}

} // namespace Jobs

} // namespace quillmark
