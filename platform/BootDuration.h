// How long the last boot took, estimated from times the system keeps: when
// the hardware key was written (early in the boot), when the event log
// service started, and when the user hives were last written.
#pragma once

#include "platform/SystemEventLog.h"

#include <windows.h>

#include <cstdint>
#include <optional>

namespace quillmark {

// Durations outside 0 to this many seconds are not believed.
inline constexpr float kLongestBootSeconds = 300.0f;

// Seconds since 1970-01-01 00:00 UTC, truncated.
int64_t FileTimeToUnixSeconds(const FILETIME& time);

// When HKEY_LOCAL_MACHINE\Hardware was last written; none when the key
// cannot be opened or queried.
std::optional<int64_t> GetHardwareKeyTime();

// The earliest last-write time among HKEY_USERS and its direct subkeys that
// is later than `hardwareKeyTime`; none when HKEY_USERS cannot be queried or
// was itself written no later than that.
std::optional<int64_t> GetEarliestUserKeyTime(int64_t hardwareKeyTime);

// The duration from the three times: the event log's start plus one second
// when that is believable, else the user hive's time plus ten seconds when
// that is, else 0.
float BootDurationFrom(int64_t hardwareKeyTime, std::optional<int64_t> eventLogStart,
                       std::optional<int64_t> userKeyTime);

// The seconds the last boot took, 0 to 300, or 0 when unknown. The event
// log's start is read from the log `openLog` opens.
float GetBootDuration(const EventLogOpener& openLog = OpenSystemEventLog);

} // namespace quillmark
