#include "jobs/JobFile.h"

#include "component/ProcessState.h"
#include "platform/Clock.h"
#include "platform/ScopedHandle.h"

DWORD WriteJobFile(const std::wstring& kind, std::wstring* path) {
  // Before the directories are fixed the name would be relative to the
  // process's current directory.
  if (JobDirectory().empty())
    return ERROR_PATH_NOT_FOUND;
  const std::wstring target = JobDirectory() + GetTimeStamp() + L"#" + kind + L".report";
  // CREATE_NEW: a second job of the same kind in the same second must not
  // empty the first one's file.
  ScopedFileHandle file(CreateFileW(target.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return GetLastError();
  if (path)
    *path = target;
  return 0;
}

void BindToFile(Jobs::ReportJob& job, const std::wstring& fileName) {
  BindToFile(job, JobDirectory(), fileName);
}

void BindToFile(Jobs::ReportJob& job, const std::wstring& directory, const std::wstring& fileName) {
  // The time stamp sent with a report is the name up to the last "#", less the
  // character before it: 13 of the 14 digits of a stamped name.
  const size_t hash = fileName.rfind(L'#');
  job.timeStampText =
      hash == std::wstring::npos || hash < 2 ? std::wstring() : fileName.substr(0, hash - 1);
  job.ParseTime(fileName);
  job.filePath = directory + fileName;
  job.completedPath = directory + GetFileStem(fileName) + L".completed";
}

std::wstring GetFileStem(const std::wstring& path) {
  // Windows takes "/" as a separator as well, so a host may pass either.
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos)
    name.resize(dot);
  return name;
}
