#include "FleetSimulation.h"
#include "FleetModel.h"
#include "FleetReport.h"

#include "policy/DeliveryPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace quillmark::fleet;

namespace {

// A process started half a second before the day: it passes at every second,
// its producers pass at multiples of 60 s and its timed dispatch at multiples
// of 180 s.
constexpr Session kOnAllDay{-500, kNever};
constexpr int64_t kRunEnd = 10000;
// Out from 1000 s: 503 until 1100 s, then refusing until 2000 s.
constexpr Outage kOutage{1000, 1100, 2000, std::nullopt};

Fleet OneMachine(std::vector<Session> sessions, std::vector<ReportEvent> events,
                 uint32_t heartbeatDelaySeconds = 0) {
  Fleet fleet;
  fleet.Add(sessions, events, heartbeatDelaySeconds, 7);
  return fleet;
}

// The second of each request, once per request.
std::vector<int64_t> RequestSeconds(const Result& result) {
  std::vector<int64_t> seconds;
  const auto& requests = result.perSecond.requests;
  for (size_t s = 0; s < requests.size(); ++s)
    seconds.insert(seconds.end(), requests[s], static_cast<int64_t>(s));
  return seconds;
}

TEST(FleetSimulationTest, OriginalBehaviourRetriesEachSecondWhileRefusedAndLoses503s) {
  {
    // Made while the server refuses: one attempt a pass until it returns.
    const Fleet fleet = OneMachine({kOnAllDay}, {{1200000, ReportKind::Install}});
    const Result result = Simulate(fleet, kOutage, Policy::Seed, kRunEnd);
    std::vector<int64_t> expected(801);
    std::iota(expected.begin(), expected.end(), 1200);
    EXPECT_EQ(RequestSeconds(result), expected);
    EXPECT_EQ(result.outageAttempts, 800u);
    EXPECT_EQ(result.delivered, 1u);
    EXPECT_EQ(result.lost, 0u);
    EXPECT_EQ(Summarize(result, kOutage).drainSec, 1);
  }
  {
    // Made while the server answers 503: the answer completes it.
    const Fleet fleet = OneMachine({kOnAllDay}, {{1050000, ReportKind::Install}});
    const Result result = Simulate(fleet, kOutage, Policy::Seed, kRunEnd);
    EXPECT_EQ(RequestSeconds(result), std::vector<int64_t>{1080});
    EXPECT_EQ(result.delivered, 0u);
    EXPECT_EQ(result.lost, 1u);
  }
}

TEST(FleetSimulationTest, PolicyBacksOffByDoublingJitteredWaitsAndDeliversAfterTheReturn) {
  for (const int64_t madeSec : {1050, 1200, 1950}) {
    SCOPED_TRACE(madeSec);
    const Fleet fleet = OneMachine({kOnAllDay}, {{madeSec * 1000, ReportKind::Install}});
    const Result result = Simulate(fleet, kOutage, Policy::Quillmark, kRunEnd);
    const std::vector<int64_t> attempts = RequestSeconds(result);
    ASSERT_GE(attempts.size(), 2u);
    EXPECT_EQ(attempts.front(), (madeSec + 59) / 60 * 60); // the producer pass after
    EXPECT_LT(attempts[attempts.size() - 2], kOutage.endSec);
    EXPECT_GE(attempts.back(), kOutage.endSec);
    for (uint32_t failures = 1; failures < attempts.size(); ++failures) {
      const int64_t interval = quillmark::RetryIntervalMs(failures) / 1000;
      const int64_t gap = attempts[failures] - attempts[failures - 1];
      EXPECT_GE(gap, (interval + 1) / 2) << failures;
      EXPECT_LE(gap, interval) << failures;
    }
    EXPECT_EQ(result.outageAttempts, attempts.size() - 1);
    EXPECT_EQ(result.delivered, 1u);
    EXPECT_EQ(result.lost, 0u);
    EXPECT_EQ(Summarize(result, kOutage).drainSec, attempts.back() - kOutage.endSec + 1);
  }
}

TEST(FleetSimulationTest, OverloadedServersRetryAfterIsFollowed) {
  Outage outage = kOutage;
  outage.retryAfterMs = 300000;
  const Fleet fleet = OneMachine({kOnAllDay}, {{1050000, ReportKind::Install}});
  const Result result = Simulate(fleet, outage, Policy::Quillmark, kRunEnd);
  const std::vector<int64_t> attempts = RequestSeconds(result);
  ASSERT_GE(attempts.size(), 2u);
  EXPECT_EQ(attempts[0], 1080);
  EXPECT_EQ(attempts[1], 1380);
  // Refused by then: the doubling goes on from the failures so far.
  EXPECT_GE(attempts[2] - attempts[1], 1);
  EXPECT_LE(attempts[2] - attempts[1], 2);
}

TEST(FleetSimulationTest, NewDaysHeartbeatWaitsForTheMachinesMomentUnderThePolicyOnly) {
  const Fleet fleet = OneMachine({kOnAllDay}, {{5000000, ReportKind::DateHeartbeat}}, 1234);
  const Outage none{90000, 90000, 90000, std::nullopt};
  const Result seed = Simulate(fleet, none, Policy::Seed, kRunEnd);
  const Result quillmark = Simulate(fleet, none, Policy::Quillmark, kRunEnd);
  EXPECT_EQ(RequestSeconds(seed), std::vector<int64_t>{5040});
  EXPECT_EQ(RequestSeconds(quillmark), std::vector<int64_t>{6234});
  EXPECT_EQ(seed.perSecond.dateHeartbeatsFirst[5040], 1u);
  EXPECT_EQ(quillmark.perSecond.dateHeartbeats[6234], 1u);
}

TEST(FleetSimulationTest, ReportMadeBehindAQueuedOneWaitsForTheNextDispatch) {
  // The uninstall report is written at 1320 s while the install report is
  // queued, so it waits for a dispatch: the producer pass after the queue
  // empties, at 1440 s.
  const Outage outage{1000, 1000, 1400, std::nullopt};
  const Fleet fleet =
      OneMachine({kOnAllDay}, {{1200000, ReportKind::Install}, {1300000, ReportKind::Uninstall}});
  const Result result = Simulate(fleet, outage, Policy::Seed, kRunEnd);
  EXPECT_EQ(result.perSecond.requests[1400], 1u);
  EXPECT_EQ(result.perSecond.requests[1440], 1u);
  EXPECT_EQ(result.backlog, 2u);
  EXPECT_EQ(Summarize(result, outage).drainSec, 41);
}

TEST(FleetSimulationTest, SwitchedOffMachineStopsTryingAndKeepsItsReport) {
  const Fleet fleet = OneMachine({{-500, 1500}, {3000200, 4000}}, {{1200000, ReportKind::Install}});
  for (const Policy policy : {Policy::Seed, Policy::Quillmark}) {
    SCOPED_TRACE(std::string(NameOf(policy)));
    const Result result = Simulate(fleet, kOutage, policy, kRunEnd);
    const std::vector<int64_t> attempts = RequestSeconds(result);
    ASSERT_FALSE(attempts.empty());
    EXPECT_LT(attempts[attempts.size() - 2], 1500);
    // Sent by the next start's first pass.
    EXPECT_EQ(attempts.back(), 3001);
    EXPECT_EQ(result.delivered, 1u);
    EXPECT_EQ(result.backlog, 0u);
  }
  const Result seed = Simulate(fleet, kOutage, Policy::Seed, kRunEnd);
  EXPECT_EQ(seed.outageAttempts, 300u);
}

TEST(FleetSimulationTest, GeneratedFleetSendsOneHeartbeatAMachineAndFollowsThePopulation) {
  FleetOptions options;
  options.machines = 200000;
  const Fleet fleet = Fleet::Generate(options);
  ASSERT_EQ(fleet.size(), options.machines);
  EXPECT_NEAR(fleet.allDayMachines(), 0.3 * options.machines, 0.01 * options.machines);

  uint64_t installs = 0;
  for (size_t i = 0; i < fleet.size(); ++i) {
    const auto sessions = fleet.SessionsOf(fleet[i]);
    const auto events = fleet.EventsOf(fleet[i]);
    ASSERT_FALSE(sessions.empty());
    for (size_t s = 1; s < sessions.size(); ++s)
      ASSERT_LE(sessions[s - 1].endSec * 1000, sessions[s].startMs) << i;
    const auto heartbeats = std::count_if(events.begin(), events.end(), [](const ReportEvent& e) {
      return e.kind == ReportKind::StartHeartbeat || e.kind == ReportKind::DateHeartbeat;
    });
    ASSERT_EQ(heartbeats, 1) << i;
    ASSERT_TRUE(std::is_sorted(events.begin(), events.end(),
                               [](const auto& a, const auto& b) { return a.atMs < b.atMs; }));
    installs += std::count_if(events.begin(), events.end(),
                              [](const ReportEvent& e) { return e.kind == ReportKind::Install; });
    ASSERT_LT(fleet[i].heartbeatDelaySeconds, quillmark::kHeartbeatSpreadSeconds);
  }
  EXPECT_NEAR(installs, 0.001 * options.machines, 0.0005 * options.machines);

  const auto zones = WorldTimeZones();
  double total = 0;
  for (const TimeZone& zone : zones)
    total += zone.weight;
  for (size_t z = 0; z < zones.size(); ++z) {
    EXPECT_NEAR(fleet.machinesPerZone()[z], zones[z].weight / total * options.machines,
                0.005 * options.machines)
        << zones[z].places;
  }

  // The same seed gives the same fleet.
  options.machines = 100;
  const Fleet again = Fleet::Generate(options);
  EXPECT_EQ(again.EventsOf(again[99]).front().atMs, fleet.EventsOf(fleet[99]).front().atMs);
}

TEST(FleetSimulationTest, EveryReportIsAccountedForAndTheCountsAgree) {
  FleetOptions options;
  options.machines = 20000;
  options.installsPerDay = 0.05; // enough to see them
  const Fleet fleet = Fleet::Generate(options);
  const Outage outage{15 * 3600, 15 * 3600 + 600, 17 * 3600, std::nullopt};
  for (const Policy policy : {Policy::Seed, Policy::Quillmark}) {
    SCOPED_TRACE(std::string(NameOf(policy)));
    const Result result = Simulate(fleet, outage, policy, kDaySeconds);
    EXPECT_GT(result.produced, options.machines);
    EXPECT_EQ(result.delivered + result.lost + result.pendingAtEnd, result.produced);
    const auto& s = result.perSecond;
    const auto in = [&](const std::vector<uint32_t>& series, int64_t from, int64_t to) {
      return std::accumulate(series.begin() + from, series.begin() + to, uint64_t{0});
    };
    EXPECT_EQ(result.outageAttempts, in(s.requests, outage.startSec, outage.endSec));
    EXPECT_EQ(in(s.refused, 0, kDaySeconds), in(s.refused, outage.refusingFromSec, outage.endSec));
    EXPECT_GE(result.backlog, result.backlogCarried + result.backlogUndelivered);
    if (policy == Policy::Seed)
      EXPECT_EQ(result.lost, in(s.overloaded, 0, kDaySeconds));
    else
      EXPECT_EQ(result.lost, 0u);
  }
}

} // namespace
