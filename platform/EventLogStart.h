// When the event log service last started: the newest event 6009 that it
// writes into the System log at every boot.
#pragma once

#include <windows.h>

#include "platform/SystemEventLog.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quillmark {

inline constexpr WORD kEventLogStartedEventId = 6009;

// Bytes read from the event log per read.
inline constexpr DWORD kEventLogReadSize = 65536;

// The time the record was generated (seconds since 1970 UTC) of the first
// record in `records` whose source is "EventLog" or
// "Microsoft-Windows-Eventlog" (in any case) and whose event identifier is
// 6009 in its low 16 bits. The walk stops at the end of `records` and at a
// record whose length is too small for a record or runs past the end.
std::optional<int64_t> FindEventLogStart(std::span<const BYTE> records);

// Reads the log `openLog` opens from its newest record on and returns the
// first match; none when the log cannot be read or holds no match.
std::optional<int64_t> GetEventLogStartTime(const EventLogOpener& openLog = OpenSystemEventLog);

} // namespace quillmark
