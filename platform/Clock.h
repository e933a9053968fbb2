// The one place that reads the local time, so tests can fix it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The current local time, or the fixed time a test has set.
SYSTEMTIME GetLocalTimeNow();

// While set, GetLocalTimeNow returns `time` on every thread.
void SetFixedLocalTime(const SYSTEMTIME& time);
void ClearFixedLocalTime();

// The local time as 14 digits "YYYYMMDDhhmmss"; `number` receives the same
// digits read as one decimal number (not a count of seconds).
std::wstring GetTimeStamp(int64_t* number = nullptr);

// Writes those parts of today's local date that the caller asks for.
void GetLocalDate(unsigned* year, unsigned* month, unsigned* day);

// The current time as seconds since 1 January 1970 UTC (from the fixed local
// time while a test has set one).
int64_t GetUnixTime();

// `value` in decimal, padded with leading zeros to `width` digits, as the
// parts of a time stamp are written.
std::wstring ZeroPadded(unsigned value, size_t width);
