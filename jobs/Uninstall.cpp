/*
 * Builds the uninstall report's path from the machine identifier and the job's time stamp, and
 * sends it.
 */
#include "jobs/Uninstall.h"

#include "jobs/JobContext.h"

namespace quillmark {

namespace Jobs {

Status Uninstall::Execute(JobContext& context) {
  const std::wstring path =
      ReportPath(ReportCode::Uninstall, context.machineUuid, file().timeStampText());
  return context.hurried ? context.sender.SendNow(path) : context.sender.Send(path);
}

} // namespace Jobs

} // namespace quillmark
