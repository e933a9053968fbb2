// The System event log. Its readers take an opener, so that a test can hand
// in records of its own (the log under Wine is empty).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace quillmark {

class EventLogReader {
public:
  virtual ~EventLogReader() = default;

  // The number of the newest record; none when the record count or the
  // oldest record number cannot be read.
  virtual std::optional<DWORD> NewestRecordNumber() = 0;

  // One ReadEventLogW with `flags` at `recordNumber` into `buffer`. Returns
  // the number of bytes read, or none when the read fails.
  virtual std::optional<DWORD> Read(DWORD flags, DWORD recordNumber, std::span<BYTE> buffer) = 0;
};

// The System log of this computer; null when it cannot be opened.
std::unique_ptr<EventLogReader> OpenSystemEventLog();

// What a reader of the log opens it with: OpenSystemEventLog, or a test's own.
using EventLogOpener = std::function<std::unique_ptr<EventLogReader>()>;

} // namespace quillmark
