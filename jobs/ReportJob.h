// The base of every report job: a job object bound to its job file.
#pragma once

#include <cstdint>
#include <string>

namespace Jobs {

class ReportJob {
public:
  ReportJob();
  virtual ~ReportJob() = default;
  ReportJob(const ReportJob&) = delete;
  ReportJob& operator=(const ReportJob&) = delete;

  // Returns 0 when the job is done, anything else to be run again on the next
  // pass. A plain job has nothing to do.
  virtual int32_t Execute(int reserved);

  // Turns the job file into its completed file. Always returns 0: whatever
  // happens on disk, the pending file is gone afterwards.
  virtual int32_t Complete();

  // The class name without its namespace: "ReportJob", "Alive", ...
  virtual std::wstring GetKindName() const;

  // Sets timeValue from the job file's name and returns it.
  virtual int64_t ParseTime(const std::wstring& fileName);

  int64_t timeValue = 0;
  std::wstring filePath;
  std::wstring completedPath;
  std::wstring timeStampText;
};

} // namespace Jobs
