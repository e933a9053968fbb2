// The local time, read through a clock the code is handed, so a test can fix
// it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace quillmark {

class Clock {
public:
  virtual ~Clock() = default;

  virtual SYSTEMTIME LocalTime() const = 0;

  // The local time as 14 digits "YYYYMMDDhhmmss"; `number` receives the same
  // digits read as one decimal number (not a count of seconds).
  std::wstring TimeStamp(int64_t* number = nullptr) const;

  // Writes those parts of today's local date that the caller asks for.
  void LocalDate(unsigned* year, unsigned* month, unsigned* day) const;

  // The current time as seconds since 1 January 1970 UTC.
  int64_t UnixTime() const;

  // Milliseconds on a clock that only moves forward, whatever the local time
  // does: what waits between attempts are measured on.
  virtual uint64_t ElapsedMs() const { return GetTickCount64(); }
};

// The system's clock. It keeps no state, so one serves every caller.
const Clock& SystemClock();

} // namespace quillmark
