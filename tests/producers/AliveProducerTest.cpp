#include "producers/AliveProducer.h"
#include "ProducerTestSupport.h"
#include "policy/DeliveryPolicy.h"

#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;

namespace {

using Names = std::vector<std::wstring>;

class AliveProducerTest : public ProducerTest {};

// The check at construction, on 6 November 2009 at 10:00, against what the
// job directory holds.
TEST_F(AliveProducerTest, DayCheckFindsTodaysHeartbeatPendingOrCompletedInAnyCase) {
  const struct {
    const wchar_t* existing;
    bool queued;
  } cases[] = {
      {L"20091106080000#Alive.completed", false}, {L"20091106080000#Alive.report", false},
      {L"20091106080000#ALIVE.REPORT", false},    {L"20091106235959#alive.Completed", false},
      {L"20091105080000#Alive.completed", true},  {L"20091106080000#Scan.report", true},
      {L"2009110608000#Alive.report", true},      {L"20091106080000#Alive", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.existing)));
    SetUp();
    Drop({c.existing});
    AliveProducer producer;
    producer.CheckTodayHeartbeat(Context());
    Names expected = {c.existing};
    if (c.queued)
      expected.push_back(L"20091106100000#Alive.report");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(JobNames(), expected);
  }
}

TEST_F(AliveProducerTest, OneHeartbeatPerDayOnEveryThirdPass) {
  AliveProducer producer;
  producer.CheckTodayHeartbeat(Context());
  const Names queued = {L"20091106100000#Alive.report"};
  EXPECT_EQ(JobNames(), queued);

  // Later the same day: found pending, then completed.
  clock_.Set(LocalTime(2009, 11, 6, 10, 3, 0));
  EXPECT_EQ(producer.Produce(3, Context()), ProducerResult::Keep);
  EXPECT_EQ(JobNames(), queued);
  ASSERT_TRUE(
      MoveFileW((jobs_ + queued[0]).c_str(), (jobs_ + L"20091106100000#Alive.completed").c_str()));
  EXPECT_EQ(producer.Produce(6, Context()), ProducerResult::Keep);
  EXPECT_EQ(JobNames(), Names{L"20091106100000#Alive.completed"});

  // Gone (a failed write leaves the same picture): the next check queues it.
  EmptyDirectory(jobs_);
  for (uint32_t pass : {7u, 8u, 10u})
    EXPECT_EQ(producer.Produce(pass, Context()), ProducerResult::Keep);
  EXPECT_TRUE(JobNames().empty());
  clock_.Set(LocalTime(2009, 11, 6, 10, 9, 0));
  EXPECT_EQ(producer.Produce(9, Context()), ProducerResult::Keep);
  EXPECT_EQ(JobNames(), Names{L"20091106100900#Alive.report"});
}

TEST_F(AliveProducerTest, FirstPassAfterMidnightQueuesWithoutLookingIntoTheJobDirectory) {
  clock_.Set(LocalTime(2009, 11, 6, 23, 58, 0));
  Drop({L"20091106080000#Alive.completed"});
  AliveProducer producer;
  producer.CheckTodayHeartbeat(Context());
  EXPECT_EQ(JobNames(), Names{L"20091106080000#Alive.completed"});

  // A heartbeat of the new day is there already, but the new day alone decides.
  clock_.Set(LocalTime(2009, 11, 7, 0, 1, 0));
  Drop({L"20091107000000#Alive.completed"});
  EXPECT_EQ(producer.Produce(3, Context()), ProducerResult::Keep);
  EXPECT_EQ(JobNames(), (Names{L"20091106080000#Alive.completed", L"20091107000000#Alive.completed",
                               L"20091107000100#Alive.report"}));

  clock_.Set(LocalTime(2009, 11, 7, 0, 4, 0));
  EXPECT_EQ(producer.Produce(6, Context()), ProducerResult::Keep);
  EXPECT_EQ(JobNames().size(), 3u);
}

// A heartbeat queued because the date changed waits, pending, for this
// machine's moment of the first hour; one queued at a start goes at once, and
// a new process holds nothing.
TEST_F(AliveProducerTest, ANewDaysHeartbeatWaitsForTheMachinesMomentOfTheHour) {
  const uint32_t moment = HeartbeatDelaySeconds(machineUuid_);
  AliveProducer producer;
  clock_.Set(LocalTime(2009, 11, 6, 23, 58, 0));
  producer.CheckTodayHeartbeat(Context());
  const int64_t started = 20091106235800;
  EXPECT_FALSE(retries_.HeartbeatHeld(started, clock_.ElapsedMs())) << "a start's goes at once";

  clock_.Set(LocalTime(2009, 11, 7, 0, 1, 0));
  EXPECT_EQ(producer.Produce(3, Context()), ProducerResult::Keep);
  EXPECT_EQ(JobNames().back(), L"20091107000100#Alive.report");
  const int64_t queued = 20091107000100;
  const uint64_t now = clock_.ElapsedMs();
  // Queued a minute after midnight: it waits the rest of its moment.
  const uint64_t wait = moment > 60 ? (moment - 60) * 1000ull : 0;
  if (wait > 0) {
    EXPECT_TRUE(retries_.HeartbeatHeld(queued, now));
    EXPECT_TRUE(retries_.HeartbeatHeld(queued, now + wait - 1000));
  }
  EXPECT_FALSE(retries_.HeartbeatHeld(queued, now + wait + 1000));
  EXPECT_FALSE(retries_.HeartbeatHeld(20091106235800, now)) << "yesterday's is not held";
  EXPECT_FALSE(RetrySchedule(2).HeartbeatHeld(queued, now)) << "a new process holds nothing";
}

} // namespace
