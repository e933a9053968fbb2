#include "jobs/ReportJob.h"

#include "jobs/JobStore.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace quillmark {

namespace Jobs {

Status ReportJob::Execute(JobContext&) {
  return Status();
}

Status ReportJob::Complete() {
  return CompleteJobFile(filePath, completedPath);
}

std::wstring ReportJob::GetKindName() const {
  // Kind names are ASCII.
  return std::wstring(kind_.begin(), kind_.end());
}

int64_t ReportJob::ParseTime(const std::wstring& fileName, const Clock& clock) {
  const size_t hash = fileName.find(L'#');
  if (hash == std::wstring::npos)
    return timeValue;
  const std::wstring digits = fileName.substr(0, std::min<size_t>(hash, 259));
  int64_t value = _wcstoi64(digits.c_str(), nullptr, 10);
  if (value == 0)
    value = clock.UnixTime();
  timeValue = value;
  return value;
}

} // namespace Jobs

} // namespace quillmark
