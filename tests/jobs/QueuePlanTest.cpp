/*
 * Checks how OrderQueue orders planned jobs and how JobKindOf takes a job's kind from a file name.
 * The ordering test builds sixty jobs from a repeating table of time values and leaves each entry
 * whose index is 3 mod 7 without a job. It then rebuilds the expected order on its own: time
 * values from highest to lowest, equal values in listing order, and jobless entries last in
 * listing order. The kind test shows the kind is the stem after the first "#", kept in its
 * original case.
 */
#include "jobs/QueuePlan.h"
#include "jobs/JobFactory.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillmark;

namespace {

JobFile File(const std::wstring& name) {
  // Being static, the clock is made once and every JobFile is built against the same fixed moment,
  // so any stamp taken from the clock is repeatable.
  static const testing_files::FixedClock clock(testing_files::LocalTime(2009, 3, 15, 12, 0, 0));
  return JobFile(L"C:\\jobs\\", name, clock);
}

TEST(QueuePlanTest, LargestTimeValueFirstEqualValuesInListingOrderUnreadableKindsLast) {
  // Enough jobs that an unstable sort would show: Install and Uninstall jobs
  // all have 0, and files written in one second share their stamp.
  const int64_t values[] = {20090315120000, 0, 20090315121500, 0, 20090315120000, 1236000000};
  std::vector<PlannedJob> plan;
  for (int i = 0; i < 60; ++i) {
    PlannedJob planned;
    planned.listedName = std::to_wstring(i);
    // Every seventh file's kind cannot be read: it has no job.
    if (i % 7 != 3) {
      // The index cycles through the six table values; for example, i = 8 takes values[2], the
      // 20090315121500 stamp.
      const int64_t value = values[i % std::size(values)];
      // A zero in the table becomes an Install job. Its time value is 0 although its file name
      // carries a stamp, which is why it sorts below the Unix-time entry.
      planned.job = value == 0
                        ? CreateJob(L"Install", File(L"20090315120000#Install.report"))
                        : CreateJob(L"Alive", File(std::to_wstring(value) + L"#Alive.report"));
    }
    plan.push_back(std::move(planned));
  }
  OrderQueue(plan);

  std::vector<std::wstring> expected;
  // Listing the values from highest to lowest and scanning indices upward within each gives the
  // stable order. For example, 20090315121500 sits at indices 2, 8, 14, …, 56, except 38, which is
  // 3 mod 7 and has no job.
  for (int64_t value : {20090315121500LL, 20090315120000LL, 1236000000LL, 0LL}) {
    for (int i = 0; i < 60; ++i) {
      if (i % 7 != 3 && values[i % std::size(values)] == value)
        expected.push_back(std::to_wstring(i));
    }
  }
  // The jobless indices 3, 10, …, 59 follow all real jobs, still in listing order.
  for (int i = 3; i < 60; i += 7)
    expected.push_back(std::to_wstring(i));
  std::vector<std::wstring> order;
  for (const PlannedJob& planned : plan)
    order.push_back(planned.listedName);
  EXPECT_EQ(order, expected);
}

TEST(QueuePlanTest, KindIsThePartOfTheStemAfterTheFirstHash) {
  const struct {
    const wchar_t* name;
    const wchar_t* kind;
  } cases[] = {
      {L"20090315120000#Alive.report", L"Alive"},
      {L"20090315120000#ALIVE.REPORT", L"ALIVE"},
      {L"a#b#Alive.report", L"b#Alive"},
      {L"20090315120000#x.y.report", L"x.y"},
      {L"Scan.report", L"Scan"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JobKindOf(c.name), c.kind) << c.name;
}

} // namespace
