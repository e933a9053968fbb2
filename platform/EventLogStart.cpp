#include "platform/EventLogStart.h"

#include "platform/AsciiCase.h"
#include "platform/SystemEventLog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quillmark {

namespace {

// The source name is the null-terminated UTF-16 text right after the fixed
// header; a record without the terminator has no usable source.
std::optional<std::wstring> SourceName(std::span<const BYTE> record) {
  std::wstring name;
  for (size_t offset = sizeof(EVENTLOGRECORD); offset + sizeof(wchar_t) <= record.size();
       offset += sizeof(wchar_t)) {
    wchar_t c;
    std::memcpy(&c, record.data() + offset, sizeof(c));
    if (c == L'\0')
      return name;
    name += c;
  }
  return std::nullopt;
}

bool IsEventLogSource(std::span<const BYTE> record) {
  const std::optional<std::wstring> source = SourceName(record);
  // Names the system defines: the host's locale must not change the result.
  return source && (EqualIgnoringAsciiCase<wchar_t>(*source, L"Microsoft-Windows-Eventlog") ||
                    EqualIgnoringAsciiCase<wchar_t>(*source, L"EventLog"));
}

} // namespace

std::optional<int64_t> FindEventLogStart(std::span<const BYTE> records) {
  size_t offset = 0;
  while (records.size() - offset >= sizeof(EVENTLOGRECORD)) {
    // Copied out: the records are not guaranteed to be aligned.
    EVENTLOGRECORD header;
    std::memcpy(&header, records.data() + offset, sizeof(header));
    if (header.Length < sizeof(EVENTLOGRECORD) || header.Length > records.size() - offset)
      return std::nullopt;
    const std::span<const BYTE> record = records.subspan(offset, header.Length);
    if (LOWORD(header.EventID) == kEventLogStartedEventId && IsEventLogSource(record))
      return header.TimeGenerated;
    offset += header.Length;
  }
  return std::nullopt;
}

std::optional<int64_t> GetEventLogStartTime(const EventLogOpener& openLog) {
  const std::unique_ptr<EventLogReader> log = openLog();
  if (!log)
    return std::nullopt;
  const std::optional<DWORD> newest = log->NewestRecordNumber();
  if (!newest)
    return std::nullopt;

  std::vector<BYTE> buffer(kEventLogReadSize);
  // The first read goes back from the newest record; the later ones read on
  // from where the log stands.
  DWORD flags = EVENTLOG_SEEK_READ | EVENTLOG_BACKWARDS_READ;
  DWORD recordNumber = *newest;
  for (;;) {
    const std::optional<DWORD> read = log->Read(flags, recordNumber, buffer);
    // A read that returns nothing would return nothing again.
    if (!read || *read == 0)
      return std::nullopt;
    const size_t used = std::min<size_t>(*read, buffer.size());
    if (const std::optional<int64_t> start = FindEventLogStart({buffer.data(), used}))
      return start;
    flags = EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ;
    recordNumber = 0;
  }
}

} // namespace quillmark
