#include "jobs/DeliveredReports.h"

#include <algorithm>

namespace quillmark {

std::wstring DeliveredReports::Key(const std::wstring& jobFile, std::wstring_view report) {
  // No path holds a line break, so the two parts cannot run into each other.
  std::wstring key = jobFile;
  key += L'\n';
  key += report;
  return key;
}

void DeliveredReports::Add(const std::wstring& jobFile, std::wstring_view report) {
  std::wstring key = Key(jobFile, report);
  std::lock_guard lock(lock_);
  if (std::find(keys_.begin(), keys_.end(), key) == keys_.end())
    keys_.push_back(std::move(key));
}

bool DeliveredReports::Contains(const std::wstring& jobFile, std::wstring_view report) const {
  const std::wstring key = Key(jobFile, report);
  std::lock_guard lock(lock_);
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void DeliveredReports::Remove(const std::wstring& jobFile, std::wstring_view report) {
  const std::wstring key = Key(jobFile, report);
  std::lock_guard lock(lock_);
  std::erase(keys_, key);
}

} // namespace quillmark
