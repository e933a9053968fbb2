// Hosts killed at random moments while they queue, dispatch and deliver
// reports: after every kill the job directory and the receiver together still
// hold every report that was due, and the next start finds nothing it cannot
// handle.
#include "E2eSupport.h"
#include "HostProcess.h"
#include "JobLedger.h"
#include "KillSchedule.h"
#include "LoopbackReceiverTest.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace quillmark;

using testing_http::LoopbackHttpServer;
using testing_http::RequestLines;

namespace {

std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += "\n  " + line;
  return text;
}

struct KillLoopResult {
  int kills = 0;
  int killsAfterCompletion = 0; // the host had completed a job before it died
  int killsMidDelivery = 0;     // ... and left others pending
  int handInsAccepted = 0;
  size_t dueReports = 0;
  std::vector<std::string> faults;
};

// One folder's round of kills: start a host, kill it after a random wait,
// check the folder, again; then one host left alone must deliver the rest.
KillLoopResult KillLoop(const std::wstring& folder, unsigned seed, int kills,
                        const LoopbackHttpServer& receiver) {
  KillLoopResult result;
  KillSchedule schedule(seed);
  JobLedger ledger(folder);
  ledger.SeedReports(12);
  ledger.SeedUnstamped(3);

  for (int kill = 0; kill < kills && result.faults.size() < 20; ++kill) {
    ledger.SeedReports(static_cast<int>(schedule.Between(1, 6)));
    if (schedule.OneIn(15))
      ledger.SeedUnstamped(1);
    std::wstring arguments = L"run --seconds 30";
    std::wstring handIn;
    // A host starts, and sleeps a second before its first pass queues and
    // delivers: most hosts die while they deliver. A hand-in is copied right
    // after Start, so hosts given one die early.
    DWORD wait = schedule.OneIn(3) ? schedule.Between(0, 1000) : schedule.Between(1000, 2000);
    if (schedule.OneIn(5)) {
      handIn = ledger.NewHandIn();
      arguments += L" --jobfile \"" + handIn + L"\"";
      wait = schedule.Between(0, 500);
    }

    const size_t completedBefore = FilesEndingIn(ledger.JobDirectory(), L".completed").size();
    {
      HostProcess host(folder, arguments);
      if (!host.Started()) {
        result.faults.push_back("qmhost.exe did not start");
        break;
      }
      Sleep(wait);
      host.Kill();
      if (!handIn.empty() && host.AcceptedJobFile(handIn)) {
        ledger.Accepted(handIn);
        ++result.handInsAccepted;
      }
    }
    ++result.kills;
    if (FilesEndingIn(ledger.JobDirectory(), L".completed").size() > completedBefore) {
      ++result.killsAfterCompletion;
      if (!FilesEndingIn(ledger.JobDirectory(), L".report").empty())
        ++result.killsMidDelivery;
    }
    for (const std::string& fault : ledger.Check(RequestLines(receiver)))
      result.faults.push_back("kill " + std::to_string(kill) + " after " + std::to_string(wait) +
                              " ms: " + fault);
  }

  HostProcess host(folder, L"run --seconds 6");
  if (!host.WaitForExit(60000) || host.ExitCode() != 0)
    result.faults.push_back("the last host did not end well:\n" + host.Output());
  for (const std::string& fault : ledger.CheckDrained(RequestLines(receiver)))
    result.faults.push_back("after the last host: " + fault);
  result.dueReports = ledger.DueReports();
  return result;
}

using CrashConsistencyTest = LoopbackReceiverTest;

TEST_F(CrashConsistencyTest, HostsKilledAtRandomMomentsLoseNoReport) {
  const unsigned seed = KillSeed("HostsKilledAtRandomMomentsLoseNoReport");

  // Hosts wait idle for most of a second before their first pass, so a few
  // folders killed side by side give many kills in little time.
  constexpr int kFolders = 4;
  constexpr int kKillsPerFolder = 80;
  std::vector<std::wstring> folders;
  for (int i = 0; i < kFolders; ++i) {
    folders.push_back(MakeHostFolder(L"killed-" + std::to_wstring(i)));
    ASSERT_FALSE(folders.back().empty());
  }
  std::vector<KillLoopResult> results(kFolders);
  const DWORD begin = GetTickCount();
  {
    std::vector<std::thread> loops;
    for (int i = 0; i < kFolders; ++i)
      loops.emplace_back(
          [&, i] { results[i] = KillLoop(folders[i], seed + i, kKillsPerFolder, *receiver); });
    for (std::thread& loop : loops)
      loop.join();
  }

  KillLoopResult total;
  for (const KillLoopResult& result : results) {
    total.kills += result.kills;
    total.killsAfterCompletion += result.killsAfterCompletion;
    total.killsMidDelivery += result.killsMidDelivery;
    total.handInsAccepted += result.handInsAccepted;
    total.dueReports += result.dueReports;
  }
  std::printf("%d kills (%d after the host completed a job, %d of them with jobs left pending), "
              "%d hand-ins accepted, %zu reports due, %zu requests received, %.1f s\n",
              total.kills, total.killsAfterCompletion, total.killsMidDelivery,
              total.handInsAccepted, total.dueReports, receiver->Requests().size(),
              (GetTickCount() - begin) / 1000.0);
  for (int i = 0; i < kFolders; ++i)
    EXPECT_TRUE(results[i].faults.empty()) << Narrow(folders[i]) << Joined(results[i].faults);
  EXPECT_EQ(total.kills, kFolders * kKillsPerFolder);
}

// The Install producer's job file and the marks in the record it writes after
// it, as the record and the job directory stand in `folder`.
struct InstallState {
  bool recordMarksPym = false;
  std::vector<std::wstring> jobs;
  std::wstring pymJob; // the job that reports the Pym install, if any
};

InstallState ReadInstallState(const std::wstring& folder) {
  InstallState state;
  state.recordMarksPym = GetPrivateProfileIntW(L"PymInstall", L"success", 0,
                                               (folder + L"RecordConfig.ini").c_str()) != 0;
  const std::wstring jobDirectory = folder + L"ReportJobs\\";
  for (const wchar_t* suffix : {L"#Install.report", L"#Install.completed"}) {
    for (const std::wstring& name : FilesEndingIn(jobDirectory, suffix)) {
      state.jobs.push_back(name);
      if (GetPrivateProfileIntW(L"Pym", L"Installed", 0, (jobDirectory + name).c_str()) != 0)
        state.pymJob = name;
    }
  }
  return state;
}

bool AnyInstallFile(const std::wstring& folder) {
  for (const std::wstring& name : testing_files::DirectoryNames(folder + L"ReportJobs\\")) {
    if (name.find(L"#Install") != std::wstring::npos)
      return true;
  }
  return false;
}

struct ChangeNotificationTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Free(Handle h) { FindCloseChangeNotification(h); }
};

// Waits `us` microseconds, spinning: a sleep cannot be that short.
void SpinFor(DWORD us) {
  LARGE_INTEGER frequency;
  LARGE_INTEGER start;
  LARGE_INTEGER now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  do
    QueryPerformanceCounter(&now);
  while ((now.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart < us);
}

// Kills `host` `delayUs` microseconds after an Install file first shows in the job
// directory of `folder`; returns whether one showed within `limitMs`. Woken by
// the directory's change notification, so the kill can come while the
// producer is still writing.
bool KillWhenInstallFileShows(HostProcess& host, const std::wstring& folder, DWORD delayUs,
                              DWORD limitMs) {
  ScopedGeneric<ChangeNotificationTraits> change(FindFirstChangeNotificationW(
      (folder + L"ReportJobs").c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME));
  const DWORD begin = GetTickCount();
  while (!AnyInstallFile(folder)) {
    const DWORD waited = GetTickCount() - begin;
    if (waited >= limitMs)
      return false;
    if (!change) {
      Sleep(1);
      continue;
    }
    WaitForSingleObject(change.get(), limitMs - waited);
    FindNextChangeNotification(change.get());
  }
  SpinFor(delayUs);
  host.Kill();
  return true;
}

// Once the record marks the Pym install as queued, an Install job must report
// it: a later start sees the job, and its producer adds nothing more.
TEST_F(CrashConsistencyTest, InstallJobAndRecordAgreeWhenHostsDieAsTheyAreWritten) {
  KillSchedule schedule(KillSeed("InstallJobAndRecordAgreeWhenHostsDieAsTheyAreWritten"));

  // The Install producer runs on the second producer pass, a minute after
  // Start, so the hosts run side by side and each dies a chosen number of
  // microseconds after its first Install file shows.
  constexpr int kHosts = 8;
  std::vector<std::wstring> folders;
  std::vector<std::unique_ptr<HostProcess>> hosts;
  std::vector<DWORD> delays;
  for (int i = 0; i < kHosts; ++i) {
    folders.push_back(MakeHostFolder(L"install-" + std::to_wstring(i)));
    ASSERT_FALSE(folders.back().empty());
    ASSERT_TRUE(testing_files::WriteTextFile(folders.back() + L"RecordConfig.ini",
                                             "[PymInstall]\r\nchoosed=1\r\n"));
    // Made here, so that it can be watched from the start.
    CreateDirectoryW((folders.back() + L"ReportJobs").c_str(), nullptr);
    hosts.push_back(std::make_unique<HostProcess>(folders.back(), L"run --seconds 120"));
    ASSERT_TRUE(hosts.back()->Started());
    // The producer's writes take about a millisecond in all; most hosts die
    // within it, the others later.
    delays.push_back(i % 4 == 3 ? schedule.Between(2000, 50000) : schedule.Between(0, 1500));
  }
  const DWORD begin = GetTickCount();
  std::vector<char> killed(kHosts, 0);
  {
    std::vector<std::thread> watchers;
    for (int i = 0; i < kHosts; ++i)
      watchers.emplace_back([&, i] {
        killed[i] = KillWhenInstallFileShows(*hosts[i], folders[i], delays[i], 110000);
      });
    for (std::thread& watcher : watchers)
      watcher.join();
  }

  // How far each host got: no Install job yet, the job but not the record's
  // mark, or both.
  int before = 0;
  int between = 0;
  int after = 0;
  std::vector<InstallState> states;
  for (int i = 0; i < kHosts; ++i) {
    SCOPED_TRACE(Narrow(folders[i]) + ", killed " + std::to_string(delays[i]) +
                 " us after its Install file showed");
    ASSERT_TRUE(killed[i]) << "the Install producer never ran";
    const InstallState& state = states.emplace_back(ReadInstallState(folders[i]));
    ++(state.jobs.empty() ? before : state.recordMarksPym ? after : between);
    if (state.recordMarksPym) {
      EXPECT_FALSE(state.pymJob.empty())
          << "the record marks the Pym install as queued, but no Install job reports it";
    }
    if (!state.jobs.empty()) {
      EXPECT_FALSE(state.pymJob.empty())
          << "an Install job without the Pym install keeps the producer from queueing it";
    }
  }

  // Restarted and left alone, each host sends its pending Install job.
  std::vector<std::unique_ptr<HostProcess>> restarts;
  for (const std::wstring& folder : folders)
    restarts.push_back(std::make_unique<HostProcess>(folder, L"run --seconds 3"));
  for (int i = 0; i < kHosts; ++i) {
    SCOPED_TRACE(Narrow(folders[i]) + ", restarted");
    ASSERT_TRUE(restarts[i]->WaitForExit(60000));
    EXPECT_EQ(restarts[i]->ExitCode(), 0u) << restarts[i]->Output();
    EXPECT_TRUE(FilesEndingIn(folders[i] + L"ReportJobs\\", L".partial").empty())
        << "a draft the killed host left is still there";
    const InstallState& state = states[i];
    if (state.pymJob.empty())
      continue;
    const std::string stamp = Narrow(state.pymJob.substr(0, state.pymJob.rfind(L'#') - 1));
    bool received = false;
    for (const std::string& line : RequestLines(*receiver))
      received |= line.find("&sc=12&") != std::string::npos &&
                  line.find("&ts=" + stamp + " ") != std::string::npos;
    EXPECT_TRUE(received) << "the Pym install report of " << Narrow(state.pymJob)
                          << " never arrived";
    EXPECT_TRUE(FilesEndingIn(folders[i] + L"ReportJobs\\", L"#Install.report").empty());
  }
  std::printf("%d hosts killed as the Install producer wrote: %d before its job file, %d between "
              "the job file and the record, %d after both; %.1f s\n",
              kHosts, before, between, after, (GetTickCount() - begin) / 1000.0);
}

} // namespace
