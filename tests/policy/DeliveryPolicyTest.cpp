#include "policy/DeliveryPolicy.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace quillmark;

namespace {

TEST(DeliveryPolicyTest, EachStatusClassHasItsMeaning) {
  const struct {
    int status;
    Answer answer;
  } cases[] = {
      {200, Answer::Delivered}, {204, Answer::Delivered}, {301, Answer::Delivered},
      {399, Answer::Delivered}, {400, Answer::Refused},   {404, Answer::Refused},
      {410, Answer::Refused},   {499, Answer::Refused},   {407, Answer::NotTaken},
      {408, Answer::NotTaken},  {429, Answer::NotTaken},  {500, Answer::NotTaken},
      {502, Answer::NotTaken},  {503, Answer::NotTaken},  {504, Answer::NotTaken},
      {599, Answer::NotTaken},  {100, Answer::NotTaken},  {0, Answer::NotTaken},
      {-1, Answer::NotTaken},   {600, Answer::NotTaken},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MeaningOf(c.status), c.answer) << c.status;
}

TEST(DeliveryPolicyTest, IntervalDoublesFromASecondToTenMinutes) {
  const uint32_t expected[] = {1000,  2000,   4000,   8000,   16000,  32000,
                               64000, 128000, 256000, 512000, 600000, 600000};
  for (uint32_t failures = 1; failures <= std::size(expected); ++failures)
    EXPECT_EQ(RetryIntervalMs(failures), expected[failures - 1]) << failures;
  EXPECT_EQ(RetryIntervalMs(0), 1000u);
  EXPECT_EQ(RetryIntervalMs(UINT32_MAX), kLongestRetryMs);
}

TEST(DeliveryPolicyTest, JitterKeepsEachWaitBetweenThreeQuartersAndAllOfItsInterval) {
  for (const uint32_t failures : {1u, 4u, 11u, 40u}) {
    const uint32_t interval = RetryIntervalMs(failures);
    EXPECT_EQ(JitteredRetryMs(failures, 0.0), interval / 4 * 3);
    EXPECT_LE(JitteredRetryMs(failures, 0.999999), interval);
    EXPECT_GE(JitteredRetryMs(failures, 0.999999), interval - 1);
    // Out-of-range randoms stay within the bounds too.
    EXPECT_EQ(JitteredRetryMs(failures, -3.0), interval / 4 * 3);
    EXPECT_EQ(JitteredRetryMs(failures, 7.0), interval);
  }
  // A real source spreads the waits over the whole range.
  JitterSource source(42);
  uint32_t least = UINT32_MAX;
  uint32_t most = 0;
  for (int i = 0; i < 10000; ++i) {
    const uint32_t wait = JitteredRetryMs(11, source.Next());
    least = std::min(least, wait);
    most = std::max(most, wait);
  }
  EXPECT_GE(least, 450000u);
  EXPECT_LT(least, 451000u);
  EXPECT_LE(most, 600000u);
  EXPECT_GT(most, 599000u);
}

TEST(DeliveryPolicyTest, RetryAfterReadsSecondsAndHttpDatesCappedAtAnHour) {
  // 1994-11-06 08:49:37 UTC
  constexpr int64_t kNow = 784111777;
  const struct {
    const char* value;
    std::optional<uint32_t> ms;
  } cases[] = {
      {"120", 120000},
      {" 0 ", 0},
      {"3600", 3600000},
      {"3601", 3600000},
      {"99999999999999999999999", 3600000},
      {"Sun, 06 Nov 1994 08:51:37 GMT", 120000},
      {"Sunday, 06-Nov-94 08:51:37 GMT", 120000},
      {"Sun Nov  6 08:51:37 1994", 120000},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 0},
      {"Sat, 05 Nov 1994 08:49:37 GMT", 0},       // past
      {"Mon, 07 Nov 1994 08:49:37 GMT", 3600000}, // a day ahead: capped
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"12s", std::nullopt},
      {"1.5", std::nullopt},
      {"soon", std::nullopt},
      {"Sun, 06 Nov 1994 08:51:37", std::nullopt},
      {"Sun, 06 Foo 1994 08:51:37 GMT", std::nullopt},
      {"Sun, 32 Nov 1994 08:51:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:51:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:51:37 GMT extra", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RetryAfterMs(c.value, kNow), c.ms) << '"' << c.value << '"';
  // A leap day and the turn of a century.
  EXPECT_EQ(RetryAfterMs("Tue, 29 Feb 2000 00:00:10 GMT", 951782400), 10000u);
  EXPECT_EQ(RetryAfterMs("Fri, 31 Dec 1999 23:59:59 GMT", 946684790), 9000u);
}

TEST(DeliveryPolicyTest, BackoffWaitsGrowsAndResetsOnSuccess) {
  Backoff backoff;
  EXPECT_TRUE(backoff.Due(0));
  uint64_t now = 5000;
  uint32_t previous = 0;
  for (uint32_t failure = 1; failure <= 14; ++failure) {
    const uint32_t wait = backoff.Failed(now, 0.0);
    EXPECT_EQ(wait, RetryIntervalMs(failure) / 4 * 3);
    EXPECT_GE(wait, previous);
    EXPECT_FALSE(backoff.Due(now + wait - 1));
    EXPECT_TRUE(backoff.Due(now + wait));
    now += wait;
    previous = wait;
  }
  EXPECT_EQ(previous, kLongestRetryMs / 4 * 3);

  // The server's Retry-After decides the wait, up to an hour.
  EXPECT_EQ(backoff.Failed(now, 0.0, 90000), 90000u);
  EXPECT_FALSE(backoff.Due(now + 89999));
  EXPECT_EQ(backoff.Failed(now, 0.0, 7200000), kLongestRetryAfterMs);

  backoff.Succeeded();
  EXPECT_TRUE(backoff.Due(now));
  EXPECT_EQ(backoff.Failed(now, 0.999), 999u);
}

TEST(DeliveryPolicyTest, HeartbeatMomentIsStablePerMachineAndSpreadOverTheHour) {
  const std::wstring id = L"0A1B2C3D4E5F60718293A4B5C6D7E8F9";
  EXPECT_EQ(HeartbeatDelaySeconds(id), HeartbeatDelaySeconds(id));
  EXPECT_LT(HeartbeatDelaySeconds(L""), kHeartbeatSpreadSeconds);

  // Identifiers as the machine makes them (32 hex digits) fill the hour's
  // minutes evenly: no minute holds more than twice its share.
  constexpr int kMachines = 60000;
  std::vector<int> perMinute(60, 0);
  JitterSource source(7);
  std::set<uint32_t> seconds;
  for (int i = 0; i < kMachines; ++i) {
    std::wstring machine;
    for (int digit = 0; digit < 32; ++digit)
      machine += L"0123456789ABCDEF"[static_cast<int>(source.Next() * 16)];
    const uint32_t delay = HeartbeatDelaySeconds(machine);
    ASSERT_LT(delay, kHeartbeatSpreadSeconds);
    ++perMinute[delay / 60];
    seconds.insert(delay);
  }
  for (int minute = 0; minute < 60; ++minute) {
    EXPECT_GT(perMinute[minute], kMachines / 60 / 2) << minute;
    EXPECT_LT(perMinute[minute], kMachines / 60 * 2) << minute;
  }
  EXPECT_GT(seconds.size(), 3500u);
}

} // namespace
