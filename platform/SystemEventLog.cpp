#include "platform/SystemEventLog.h"

#include "platform/ScopedHandle.h"

#include <utility>

namespace quillmark {

namespace {

class SystemEventLogReader final : public EventLogReader {
public:
  explicit SystemEventLogReader(ScopedEventLog log) : log_(std::move(log)) {}

  std::optional<DWORD> NewestRecordNumber() override {
    DWORD count = 0;
    DWORD oldest = 0;
    if (!GetNumberOfEventLogRecords(log_.get(), &count) ||
        !GetOldestEventLogRecord(log_.get(), &oldest))
      return std::nullopt;
    return oldest + count - 1;
  }

  std::optional<DWORD> Read(DWORD flags, DWORD recordNumber, std::span<BYTE> buffer) override {
    DWORD read = 0;
    DWORD needed = 0;
    if (!ReadEventLogW(log_.get(), flags, recordNumber, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &read, &needed))
      return std::nullopt;
    return read;
  }

private:
  ScopedEventLog log_;
};

} // namespace

std::unique_ptr<EventLogReader> OpenSystemEventLog() {
  ScopedEventLog log(OpenEventLogW(nullptr, L"System"));
  if (!log)
    return nullptr;
  return std::make_unique<SystemEventLogReader>(std::move(log));
}

} // namespace quillmark
