#include "jobs/Alive.h"

#include "jobs/JobContext.h"

namespace quillmark {

namespace Jobs {

Status Alive::Execute(JobContext& context) {
  const std::wstring path =
      ReportPath(ReportCode::Heartbeat, context.machineUuid, file().timeStampText());
  return context.sender.Send(path);
}

} // namespace Jobs

} // namespace quillmark
