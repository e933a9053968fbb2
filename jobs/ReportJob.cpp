#include "jobs/ReportJob.h"

#include "jobs/JobStore.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace quillmark {

namespace Jobs {

Status ReportJob::Execute(JobContext&) {
  return Status();
}

int32_t ReportJob::Complete() {
  CompleteJobFile(filePath, completedPath);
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
