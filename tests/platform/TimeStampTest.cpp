#include "platform/Clock.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quillmark;

using namespace testing_files;

namespace {

TEST(TimeStampTest, GivesFourteenDigitsAndTheSameDigitsAsANumber) {
  const struct {
    SYSTEMTIME time;
    const wchar_t* text;
    int64_t number;
  } cases[] = {
      {LocalTime(2009, 3, 15, 9, 30, 0), L"20090315093000", 20090315093000},
      {LocalTime(2009, 12, 31, 23, 59, 59), L"20091231235959", 20091231235959},
      {LocalTime(2010, 1, 2, 0, 0, 7), L"20100102000007", 20100102000007},
  };
  for (const auto& c : cases) {
    const FixedClock clock(c.time);
    int64_t number = 0;
    EXPECT_EQ(clock.TimeStamp(&number), c.text);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(clock.TimeStamp(), c.text);
  }
}

TEST(TimeStampTest, LocalDateWritesOnlyThePartsAskedFor) {
  const FixedClock clock(LocalTime(2009, 3, 5));
  unsigned year = 0, month = 0, day = 0;
  clock.LocalDate(&year, &month, &day);
  EXPECT_EQ(year, 2009u);
  EXPECT_EQ(month, 3u);
  EXPECT_EQ(day, 5u);

  unsigned untouched = 77;
  day = 0;
  clock.LocalDate(nullptr, nullptr, &day);
  EXPECT_EQ(day, 5u);
  month = untouched;
  clock.LocalDate(&year, nullptr, nullptr);
  EXPECT_EQ(month, untouched);
}

// The count is taken from the local time the clock shows, so the machine's
// time zone shifts it by whole quarter hours, never by more than 14 hours.
TEST(TimeStampTest, UnixTimeCountsSecondsSince1970FromTheClocksLocalTime) {
  const struct {
    SYSTEMTIME time;
    int64_t asUtc;
  } cases[] = {
      {LocalTime(2009, 3, 15, 12, 0, 0), 1237118400},
      {LocalTime(2009, 11, 6, 10, 0, 0), 1257501600},
      {LocalTime(2038, 1, 19, 3, 14, 8), 2147483648}, // past 32-bit seconds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asUtc);
    const int64_t shift = FixedClock(c.time).UnixTime() - c.asUtc;
    EXPECT_EQ(shift % 900, 0);
    EXPECT_LE(std::llabs(shift), 14 * 3600);
  }

  // A day and seven seconds later, away from any daylight-saving change.
  const FixedClock earlier(LocalTime(2009, 3, 15, 12, 0, 0));
  const FixedClock later(LocalTime(2009, 3, 16, 12, 0, 7));
  EXPECT_EQ(later.UnixTime() - earlier.UnixTime(), 86407);
}

} // namespace
