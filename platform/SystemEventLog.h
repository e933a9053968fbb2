// The System event log, opened through one place so that tests can put
// records of their own in its stead (the log under Wine is empty).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>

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

using EventLogOpener = std::function<std::unique_ptr<EventLogReader>()>;

// While an opener is set, OpenSystemEventLog returns what it makes; an empty
// opener restores the real log.
void SetSystemEventLogOpener(EventLogOpener opener);
