#include "jobs/ReportJob.h"

#include "jobs/JobStore.h"

namespace quillmark {

namespace Jobs {

Status ReportJob::Execute(JobContext&) {
  return Status();
}

Status ReportJob::Complete() {
  return CompleteJobFile(file_.path(), file_.completedPath());
}

std::wstring ReportJob::GetKindName() const {
  // Kind names are ASCII.
  return std::wstring(kind_.begin(), kind_.end());
}

} // namespace Jobs

} // namespace quillmark
