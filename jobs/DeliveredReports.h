// What this process delivered for job files that cannot show it yet: an
// installation report whose mark could not be saved, a job whose file could
// not be completed. Every dispatch makes the job objects anew; this memory
// outlives them, for the life of the process, so neither is sent again while
// its file lags behind.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

class DeliveredReports {
public:
  // What a job that was done but could not be completed is noted as.
  static constexpr std::wstring_view kWholeJob = L"";

  // Notes `report` (a product's section of an Install job, or kWholeJob) of
  // the job file `jobFile` as delivered.
  void Add(const std::wstring& jobFile, std::wstring_view report);
  bool Contains(const std::wstring& jobFile, std::wstring_view report) const;
  // Forgets it once the job file says so itself.
  void Remove(const std::wstring& jobFile, std::wstring_view report);

private:
  static std::wstring Key(const std::wstring& jobFile, std::wstring_view report);

  // A pass abandoned by Stop may still note something while a newer worker
  // reads.
  mutable std::mutex lock_;
  std::vector<std::wstring> keys_;
};

} // namespace quillmark
