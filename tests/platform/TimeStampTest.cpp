#include "platform/Clock.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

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
    FixedClock clock(c.time);
    int64_t number = 0;
    EXPECT_EQ(GetTimeStamp(&number), c.text);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(GetTimeStamp(), c.text);
  }
}

TEST(TimeStampTest, LocalDateWritesOnlyThePartsAskedFor) {
  FixedClock clock(LocalTime(2009, 3, 5));
  unsigned year = 0, month = 0, day = 0;
  GetLocalDate(&year, &month, &day);
  EXPECT_EQ(year, 2009u);
  EXPECT_EQ(month, 3u);
  EXPECT_EQ(day, 5u);

  unsigned untouched = 77;
  day = 0;
  GetLocalDate(nullptr, nullptr, &day);
  EXPECT_EQ(day, 5u);
  month = untouched;
  GetLocalDate(&year, nullptr, nullptr);
  EXPECT_EQ(month, untouched);
}

} // namespace
