/*
 * Estimates how long the last boot took by comparing the time HKEY_LOCAL_MACHINE\Hardware was last
 * written with one of two later times: when the event log started, or the earliest write to
 * HKEY_USERS or its subkeys after the hardware key. GetBootDuration reads the hardware key first
 * and gives 0 without it; BootDurationFrom then takes the first candidate that falls within 0 to
 * kLongestBootSeconds.
 */
#include "platform/BootDuration.h"

#include "platform/EventLogStart.h"
#include "platform/ScopedHandle.h"

#include <string>

namespace quillmark {

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01, and per second.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000;
constexpr int64_t kFileTimeTicksPerSecond = 10000000;

bool Believable(float seconds) {
  return seconds >= 0.0f && seconds <= kLongestBootSeconds;
}

} // namespace

int64_t FileTimeToUnixSeconds(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  // Integer division truncates toward zero; for example, kUnixEpochAsFileTime plus 25,000,000
  // ticks gives 2 seconds.
  return (static_cast<int64_t>(ticks.QuadPart) - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond;
}

std::optional<int64_t> GetHardwareKeyTime() {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Hardware", 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
    return std::nullopt;
  const ScopedRegistryKey key(opened);
  FILETIME written;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &written) != ERROR_SUCCESS)
    return std::nullopt;
  return FileTimeToUnixSeconds(written);
}

std::optional<int64_t> GetEarliestUserKeyTime(int64_t hardwareKeyTime) {
  DWORD count = 0;
  DWORD longestName = 0;
  FILETIME written;
  if (RegQueryInfoKeyW(HKEY_USERS, nullptr, nullptr, nullptr, &count, &longestName, nullptr,
                       nullptr, nullptr, nullptr, nullptr, &written) != ERROR_SUCCESS)
    return std::nullopt;
  int64_t earliest = FileTimeToUnixSeconds(written);
  // HKEY_USERS's own time is the starting candidate, so a value no later than the hardware key
  // ends the search at once.
  if (earliest <= hardwareKeyTime)
    return std::nullopt;

  // One more unit than the longest name leaves room for the terminating NUL; length is reset on
  // each pass because the enumeration call overwrites it with the name's length.
  std::wstring name(longestName + 1, L'\0');
  for (DWORD index = 0; index < count; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    FILETIME subkeyWritten;
    if (RegEnumKeyExW(HKEY_USERS, index, name.data(), &length, nullptr, nullptr, nullptr,
                      &subkeyWritten) != ERROR_SUCCESS)
      continue;
    const int64_t time = FileTimeToUnixSeconds(subkeyWritten);
    // Only subkey times strictly later than the hardware key and earlier than the best so far
    // replace it.
    if (hardwareKeyTime < time && time < earliest)
      earliest = time;
  }
  return earliest;
}

float BootDurationFrom(int64_t hardwareKeyTime, std::optional<int64_t> eventLogStart,
                       std::optional<int64_t> userKeyTime) {
  if (eventLogStart) {
    // For example, an event log start 40 seconds after the hardware key gives 41 seconds.
    const float seconds = static_cast<float>(*eventLogStart - hardwareKeyTime) + 1.0f;
    if (Believable(seconds))
      return seconds;
  }
  if (userKeyTime) {
    // A user key time 20 seconds after the hardware key gives 30; a result outside the believable
    // range falls through to 0.
    const float seconds = static_cast<float>(*userKeyTime - hardwareKeyTime) + 10.0f;
    if (Believable(seconds))
      return seconds;
  }
  return 0.0f;
}

float GetBootDuration(const EventLogOpener& openLog) {
  const std::optional<int64_t> hardwareKeyTime = GetHardwareKeyTime();
  if (!hardwareKeyTime)
    return 0.0f;
  return BootDurationFrom(*hardwareKeyTime, GetEventLogStartTime(openLog),
                          GetEarliestUserKeyTime(*hardwareKeyTime));
}

} // namespace quillmark
