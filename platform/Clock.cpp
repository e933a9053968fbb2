/*
 * Implements the Clock helpers on top of LocalTime, so a test clock that overrides only LocalTime
 * also fixes the timestamp, the date and the Unix time. The system clock reads GetLocalTime.
 */
#include "platform/Clock.h"

#include "platform/NumberText.h"

#include <cwchar>

namespace quillmark {

namespace {

class SystemLocalClock final : public Clock {
public:
  SYSTEMTIME LocalTime() const override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
  }
};

} // namespace

const Clock& SystemClock() {
  static const SystemLocalClock clock;
  return clock;
}

std::wstring Clock::TimeStamp(int64_t* number) const {
  const SYSTEMTIME t = LocalTime();
  const std::wstring text = ZeroPadded(t.wYear, 4) + ZeroPadded(t.wMonth, 2) +
                            ZeroPadded(t.wDay, 2) + ZeroPadded(t.wHour, 2) +
                            ZeroPadded(t.wMinute, 2) + ZeroPadded(t.wSecond, 2);
  // The 14 digits fit easily in an int64_t.
  if (number)
    *number = _wcstoi64(text.c_str(), nullptr, 10);
  return text;
}

void Clock::LocalDate(unsigned* year, unsigned* month, unsigned* day) const {
  const SYSTEMTIME t = LocalTime();
  if (year)
    *year = t.wYear;
  if (month)
    *month = t.wMonth;
  if (day)
    *day = t.wDay;
}

int64_t Clock::UnixTime() const {
  const SYSTEMTIME local = LocalTime();
  SYSTEMTIME utc;
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc))
    utc = local;
  FILETIME file;
  if (!SystemTimeToFileTime(&utc, &file))
    return 0;
  const int64_t ticks = (static_cast<int64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  constexpr int64_t kTicksPerSecond = 10'000'000;
  constexpr int64_t kEpochOffsetSeconds = 11'644'473'600; // 1601-01-01 to 1970-01-01
  // For example, ticks equal to 116444736000000000 give 11644473600 seconds, minus the offset,
  // which is 0.
  return ticks / kTicksPerSecond - kEpochOffsetSeconds;
}

} // namespace quillmark
