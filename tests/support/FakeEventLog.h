// Event-log records built by a test and served in place of the System log.
#pragma once

#include "platform/SystemEventLog.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_eventlog {

// The identifier the event log service gives its start record: 6009 with the
// severity bits of an informational event set above it.
inline constexpr DWORD kEventLogStarted = 0x80001779;

// One record laid out as ReadEventLogW returns it: the fixed header, the
// source and computer names, padding to a 4-byte boundary and the closing
// length.
inline std::vector<BYTE> EventRecord(const std::wstring& source, DWORD eventId,
                                     DWORD timeGenerated) {
  const std::wstring names = source + L'\0' + L"HOST" + L'\0';
  size_t length = sizeof(EVENTLOGRECORD) + names.size() * sizeof(wchar_t);
  length = (length + 3) / 4 * 4 + sizeof(DWORD);
  EVENTLOGRECORD header{};
  header.Length = static_cast<DWORD>(length);
  header.Reserved = 0x654c664c; // "LfLe"
  header.RecordNumber = 1;
  header.TimeGenerated = timeGenerated;
  header.TimeWritten = timeGenerated;
  header.EventID = eventId;
  header.EventType = EVENTLOG_INFORMATION_TYPE;
  header.StringOffset = static_cast<DWORD>(length - sizeof(DWORD));
  header.UserSidOffset = header.StringOffset;
  header.DataOffset = header.StringOffset;
  std::vector<BYTE> record(length, 0);
  std::memcpy(record.data(), &header, sizeof(header));
  std::memcpy(record.data() + sizeof(header), names.data(), names.size() * sizeof(wchar_t));
  std::memcpy(record.data() + length - sizeof(DWORD), &header.Length, sizeof(DWORD));
  return record;
}

inline std::vector<BYTE> Joined(const std::vector<std::vector<BYTE>>& records) {
  std::vector<BYTE> bytes;
  for (const std::vector<BYTE>& record : records)
    bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

// One answer of ReadEventLogW: the bytes put into the buffer and the count
// reported (all of them unless given).
struct FakeRead {
  FakeRead(std::vector<BYTE> bytes, std::optional<DWORD> reported = std::nullopt)
      : bytes(std::move(bytes)), reported(reported) {}
  std::vector<BYTE> bytes;
  std::optional<DWORD> reported;
};

// What the fake log holds and what it was asked.
struct FakeLogScript {
  bool opens = true;
  std::optional<DWORD> newest = 100;
  std::vector<FakeRead> reads;
  std::vector<std::pair<DWORD, DWORD>> requests; // flags and record number of each read
};

// Serves the script's reads in order, each open from the first; a read past
// them fails, as at the end of a log.
class FakeEventLog final : public quillmark::EventLogReader {
public:
  explicit FakeEventLog(std::shared_ptr<FakeLogScript> script) : script_(std::move(script)) {}

  std::optional<DWORD> NewestRecordNumber() override { return script_->newest; }

  std::optional<DWORD> Read(DWORD flags, DWORD recordNumber, std::span<BYTE> buffer) override {
    script_->requests.emplace_back(flags, recordNumber);
    if (next_ >= script_->reads.size())
      return std::nullopt;
    const FakeRead& read = script_->reads[next_++];
    if (read.bytes.size() > buffer.size())
      return std::nullopt;
    std::memcpy(buffer.data(), read.bytes.data(), read.bytes.size());
    return read.reported.value_or(static_cast<DWORD>(read.bytes.size()));
  }

private:
  std::shared_ptr<FakeLogScript> script_;
  size_t next_ = 0;
};

// A scripted System log, handed to the code under test through Opener().
class ScriptedEventLog {
public:
  // Opens the script: what the code under test takes in place of
  // OpenSystemEventLog.
  quillmark::EventLogOpener Opener() const {
    return [script = script_]() -> std::unique_ptr<quillmark::EventLogReader> {
      if (!script->opens)
        return nullptr;
      return std::make_unique<FakeEventLog>(script);
    };
  }

  FakeLogScript& script() { return *script_; }

  // A log whose only read holds the event log's start record at `time`.
  void StartedAt(DWORD time) {
    script_->reads = {FakeRead(EventRecord(L"EventLog", kEventLogStarted, time))};
  }

private:
  std::shared_ptr<FakeLogScript> script_ = std::make_shared<FakeLogScript>();
};

} // namespace testing_eventlog
