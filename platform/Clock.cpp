#include "platform/Clock.h"

#include <cstdio>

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
  wchar_t text[16];
  swprintf(text, std::size(text), L"%04u%02u%02u%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  if (number)
    *number = _wcstoi64(text, nullptr, 10);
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
  return ticks / kTicksPerSecond - kEpochOffsetSeconds;
}

std::wstring ZeroPadded(unsigned value, size_t width) {
  std::wstring text = std::to_wstring(value);
  if (text.size() < width)
    text.insert(0, width - text.size(), L'0');
  return text;
}

} // namespace quillmark
