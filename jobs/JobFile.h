// What a job knows of its file: where it is, where it goes once done, and
// the time its name gives. Fixed when the job is made.
#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <string>

namespace quillmark {

class JobFile {
public:
  // No file: a job made only to be shown or tried.
  JobFile() = default;

  // The file `fileName` in `directory` (which ends in a backslash). Names
  // without a time stamp take `clock`'s time.
  JobFile(const std::wstring& directory, const std::wstring& fileName, const Clock& clock);

  const std::wstring& path() const { return path_; }
  const std::wstring& completedPath() const { return completedPath_; }

  // The time stamp sent with the job's report.
  const std::wstring& timeStampText() const { return timeStampText_; }

  // The number before the name's first "#", or the clock's time when the
  // name has no "#" or its digits read as 0.
  int64_t timeValue() const { return timeValue_; }

private:
  std::wstring path_;
  std::wstring completedPath_;
  std::wstring timeStampText_;
  int64_t timeValue_ = 0;
};

// The time value of a job named `fileName`, as JobFile reads it.
int64_t JobTimeOf(const std::wstring& fileName, const Clock& clock);

// The file name of `path` without directory and without its last extension.
std::wstring GetFileStem(const std::wstring& path);

} // namespace quillmark
