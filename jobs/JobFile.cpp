#include "jobs/JobFile.h"

#include <algorithm>
#include <cwchar>

namespace quillmark {

JobFile::JobFile(const std::wstring& directory, const std::wstring& fileName, const Clock& clock)
    : path_(directory + fileName),
      completedPath_(directory + GetFileStem(fileName) + L".completed"),
      timeValue_(JobTimeOf(fileName, clock)) {
  // The time stamp sent with a report is the name up to the last "#", less the
  // character before it: 13 of the 14 digits of a stamped name.
  const size_t hash = fileName.rfind(L'#');
  if (hash != std::wstring::npos && hash >= 2)
    timeStampText_ = fileName.substr(0, hash - 1);
}

int64_t JobTimeOf(const std::wstring& fileName, const Clock& clock) {
  const size_t hash = fileName.find(L'#');
  if (hash == std::wstring::npos) {
    int64_t now = 0;
    clock.TimeStamp(&now);
    return now;
  }
  const std::wstring digits = fileName.substr(0, std::min<size_t>(hash, 259));
  const int64_t value = _wcstoi64(digits.c_str(), nullptr, 10);
  return value == 0 ? clock.UnixTime() : value;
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

} // namespace quillmark
