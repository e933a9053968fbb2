#include "jobs/ReportJob.h"

#include "platform/Clock.h"
#include "platform/FileOperations.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace Jobs {

ReportJob::ReportJob() {
  GetTimeStamp(&timeValue);
}

int32_t ReportJob::Execute(int) {
  return 0;
}

int32_t ReportJob::Complete() {
  // One rename over an earlier completed file of the same name; a pending
  // file that cannot be renamed is deleted, so the job is never run again.
  if (!RenameFileReplacing(filePath, completedPath))
    RemoveFile(filePath);
  return 0;
}

std::wstring ReportJob::GetKindName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  const std::string name = status == 0 && demangled ? demangled.get() : mangled;
  const size_t colon = name.find_last_of(':');
  const std::string kind = colon == std::string::npos ? name : name.substr(colon + 1);
  return std::wstring(kind.begin(), kind.end());
}

int64_t ReportJob::ParseTime(const std::wstring& fileName) {
  const size_t hash = fileName.find(L'#');
  if (hash == std::wstring::npos)
    return timeValue;
  const std::wstring digits = fileName.substr(0, std::min<size_t>(hash, 259));
  int64_t value = _wcstoi64(digits.c_str(), nullptr, 10);
  if (value == 0)
    value = GetUnixTime();
  timeValue = value;
  return value;
}

} // namespace Jobs
