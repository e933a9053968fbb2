// Two hosts working on one job directory at the same time, overlapping, and
// some of them killed: neither crashes, and every report arrives at least
// once.
#include "E2eSupport.h"
#include "HostProcess.h"
#include "JobLedger.h"
#include "KillSchedule.h"
#include "LoopbackReceiverTest.h"

#include <gtest/gtest.h>

using namespace quillmark;

using testing_http::LoopbackHttpServer;
using testing_http::RequestLines;

namespace {

// A host left alone ran to its end: Stop and Release as a host makes them.
void ExpectCleanEnd(HostProcess& host, const std::string& which) {
  ASSERT_TRUE(host.WaitForExit(60000)) << which << " did not end";
  const std::string output = host.Output();
  EXPECT_EQ(host.ExitCode(), 0u) << which << ":\n" << output;
  EXPECT_NE(output.find("Stop -> 0x00000000"), std::string::npos) << which << ":\n" << output;
  EXPECT_NE(output.find("Release -> 0"), std::string::npos) << which << ":\n" << output;
}

using SharedJobDirectoryTest = LoopbackReceiverTest;

TEST_F(SharedJobDirectoryTest, TwoHostsOnOneJobDirectoryDeliverEveryReport) {
  KillSchedule schedule(KillSeed("TwoHostsOnOneJobDirectoryDeliverEveryReport"));
  const std::wstring folder = MakeHostFolder(L"shared");
  ASSERT_FALSE(folder.empty());
  JobLedger ledger(folder);

  // Rounds in turn: neither host killed, the first, the second, both.
  constexpr int kRounds = 8;
  int kills = 0;
  int runs = 0;
  const DWORD begin = GetTickCount();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ledger.SeedReports(10);
    ledger.SeedUnstamped(2);
    const std::wstring handIns[] = {ledger.NewHandIn(), ledger.NewHandIn()};
    const bool killFirst = round % 2 == 1;
    const bool killSecond = round % 4 >= 2;

    HostProcess first(folder, L"run --seconds 3 --jobfile \"" + handIns[0] + L"\"");
    // Started close together, both hosts run the same queue at once.
    Sleep(schedule.OneIn(3) ? schedule.Between(150, 600) : schedule.Between(0, 150));
    HostProcess second(folder, L"run --seconds 3 --dispatch --jobfile \"" + handIns[1] + L"\"");
    ASSERT_TRUE(first.Started() && second.Started());
    runs += 2;
    if (killFirst || killSecond) {
      Sleep(schedule.Between(0, 2000));
      if (killFirst)
        first.Kill();
      if (killSecond)
        second.Kill();
      kills += killFirst + killSecond;
    }
    if (!killFirst)
      ExpectCleanEnd(first, "the first host");
    if (!killSecond)
      ExpectCleanEnd(second, "the second host");

    if (first.AcceptedJobFile(handIns[0]))
      ledger.Accepted(handIns[0]);
    if (second.AcceptedJobFile(handIns[1]))
      ledger.Accepted(handIns[1]);
    for (const std::string& fault : ledger.Check(RequestLines(*receiver)))
      ADD_FAILURE() << fault;
  }

  // Two more hosts, left alone, deliver whatever the killed ones left.
  HostProcess first(folder, L"run --seconds 5");
  HostProcess second(folder, L"run --seconds 5");
  runs += 2;
  ExpectCleanEnd(first, "the first host");
  ExpectCleanEnd(second, "the second host");
  for (const std::string& fault : ledger.CheckDrained(RequestLines(*receiver)))
    ADD_FAILURE() << fault;
  std::printf("%d host runs, %d of them killed, %zu reports due, %zu requests received, %.1f s\n",
              runs, kills, ledger.DueReports(), receiver->Requests().size(),
              (GetTickCount() - begin) / 1000.0);
}

} // namespace
