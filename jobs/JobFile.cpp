#include "jobs/JobFile.h"

#include "component/ProcessState.h"
#include "platform/CancellationToken.h"
#include "platform/Clock.h"
#include "platform/FileListing.h"
#include "platform/FileOperations.h"

#include <vector>

namespace {

// Runs `create`, and once more after making the job directory again when it
// was deleted while the reporter runs, so later reports are not lost with it.
template <typename Create> DWORD InJobDirectory(Create&& create) {
  DWORD error = create();
  if (error == ERROR_PATH_NOT_FOUND && MakeDirectoryTree(JobDirectory()) == ERROR_SUCCESS)
    error = create();
  return error;
}

// The path of a new job file of `kind`, or empty before the directories are
// fixed, when the name would be relative to the current directory.
std::wstring NewJobPath(const std::wstring& kind) {
  if (JobDirectory().empty())
    return {};
  return JobDirectory() + GetTimeStamp() + L"#" + kind + L".report";
}

} // namespace

DWORD WriteJobFile(const std::wstring& kind, std::wstring* path) {
  const std::wstring target = NewJobPath(kind);
  if (target.empty())
    return ERROR_PATH_NOT_FOUND;
  // An empty file is complete the moment it exists.
  const DWORD error = InJobDirectory([&] { return CreateNewFile(target); });
  if (error == ERROR_SUCCESS && path)
    *path = target;
  return error;
}

DWORD WriteJobFile(const std::wstring& kind, const JobFileContent& content, std::wstring* path) {
  const std::wstring target = NewJobPath(kind);
  if (target.empty())
    return ERROR_PATH_NOT_FOUND;
  const std::wstring draft = DraftPath(target);
  DWORD error = InJobDirectory([&] { return CreateNewFile(draft); });
  if (error != ERROR_SUCCESS)
    return error;
  error = content(draft);
  if (error == ERROR_SUCCESS && !RenameFile(draft, target)) {
    error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS)
      error = ERROR_FILE_EXISTS;
  }
  if (error != ERROR_SUCCESS) {
    RemoveFile(draft);
    return error;
  }
  if (path)
    *path = target;
  return ERROR_SUCCESS;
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

void DeleteMatchingFiles(const std::wstring& directory, const std::wstring& pattern,
                         const std::function<bool(const std::wstring& name)>& chosen) {
  std::vector<std::wstring> names;
  ListMatchingFiles(directory, pattern, names);
  for (const std::wstring& name : names) {
    if (chosen && !chosen(name))
      continue;
    if (!RunSideEffect([&] { RemoveFile(directory + name); }))
      return;
  }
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
