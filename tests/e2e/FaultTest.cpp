// A host's reporter against a report server that is down, aborts the
// connection, answers with an error status or never answers, and with a job
// directory that is deleted, replaced by a file, read-only or full: the host
// is never held up, and a report that was not delivered stays queued until a
// later run delivers it.
#include "BuiltReportServer.h"
#include "E2eSupport.h"
#include "FaultService.h"

#include "platform/ScopedHandle.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_http;
using namespace std::chrono_literals;

namespace {

constexpr wchar_t kPending[] = L"20090315120000#Alive.report";
constexpr wchar_t kCompleted[] = L"20090315120000#Alive.completed";

// A completed heartbeat of today, so the producers queue none of their own.
std::wstring TodaysHeartbeat() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t name[64];
  swprintf(name, 64, L"%04u%02u%02u000000#Alive.completed", now.wYear, now.wMonth, now.wDay);
  return name;
}

bool IsHeartbeatOfThePendingFile(const std::string& request) {
  const std::string prefix = "GET /urlrcv.php?mc=1&sc=9&uuid=";
  const std::string suffix = "&ts=2009031512000 HTTP/1.0";
  const std::string line = SplitRequest(request).line;
  return line.starts_with(prefix) && line.ends_with(suffix) &&
         line.size() == prefix.size() + 32 + suffix.size();
}

std::wstring WithoutTrailingBackslash(const std::wstring& folder) {
  return folder.substr(0, folder.size() - 1);
}

class HostFaultTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!BuiltForLoopback())
      GTEST_SKIP() << "Quillmark.dll does not report to 127.0.0.1";
    ASSERT_NE(component_.module(), nullptr);
  }

  // A job directory holding one pending heartbeat and today's completed one.
  void QueueOneHeartbeat() {
    CreateDirectoryW(TestJobDirectory().c_str(), nullptr);
    EmptyDirectory(TestJobDirectory());
    for (const std::wstring& name : {std::wstring(kPending), TodaysHeartbeat()}) {
      FILE* file = _wfopen((TestJobDirectory() + name).c_str(), L"w");
      ASSERT_NE(file, nullptr);
      std::fclose(file);
    }
  }

  std::vector<std::wstring> JobFiles() const {
    std::vector<std::wstring> names = FilesEndingIn(TestJobDirectory(), kPending);
    for (const std::wstring& name : FilesEndingIn(TestJobDirectory(), kCompleted))
      names.push_back(name);
    return names;
  }

  // Starts a reporter and takes hold of its worker, the one thread Start adds.
  IQuillmark* StartReporter() {
    IQuillmark* reporter = component_.NewReporter();
    EXPECT_NE(reporter, nullptr);
    if (!reporter)
      return nullptr;
    const std::set<DWORD> before = ThreadIds();
    EXPECT_EQ(reporter->Start(), S_OK);
    std::vector<DWORD> added;
    std::ranges::set_difference(ThreadIds(), before, std::back_inserter(added));
    EXPECT_EQ(added.size(), 1u);
    worker_.reset(added.empty() ? nullptr : OpenThread(SYNCHRONIZE, FALSE, added[0]));
    return reporter;
  }

  // A reporter whose worker sits in the request for the one queued
  // heartbeat, which `server`, at the report server's port, holds unanswered.
  // Null, with the test failed, when it cannot be arranged.
  IQuillmark* StartInAHeldRequest(std::optional<LoopbackHttpServer>& server) {
    if (!ListenAtReportServer(server, LoopbackHttpServer::kHold)) {
      ADD_FAILURE() << "port " << ReportServerPort << " stays busy";
      return nullptr;
    }
    QueueOneHeartbeat();
    IQuillmark* reporter = StartReporter();
    if (!reporter || HasFatalFailure())
      return nullptr;
    if (!Eventually(15000, [&] { return HeartbeatsSince(*server, 0) == 1; })) {
      ADD_FAILURE() << "the heartbeat never reached the server";
      return nullptr;
    }
    return reporter;
  }

  // Stop must come back at once whatever the worker is waiting for.
  static void StopAtOnce(IQuillmark* reporter) {
    auto stop = std::async(std::launch::async, [&] { return reporter->Stop(); });
    ASSERT_EQ(stop.wait_for(2s), std::future_status::ready) << "Stop waited for the worker";
    EXPECT_EQ(stop.get(), S_OK);
    EXPECT_EQ(reporter->Release(), 0u);
  }

  void ExpectWorkerEnded() const {
    ASSERT_TRUE(worker_);
    EXPECT_EQ(WaitForSingleObject(worker_.get(), 15000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the worker thread did not end";
  }

  // The requests from `first` on that carry the pending heartbeat; the
  // producers may send reports of their own meanwhile.
  static size_t HeartbeatsSince(const LoopbackHttpServer& server, size_t first) {
    const std::vector<std::string> requests = server.Requests();
    return std::count_if(requests.begin() + std::min(first, requests.size()), requests.end(),
                         IsHeartbeatOfThePendingFile);
  }

  // A later run with the server answering 200 delivers the heartbeat.
  void ExpectLaterRunDelivers(LoopbackHttpServer& server) {
    server.Release(200);
    const size_t before = server.Requests().size();
    IQuillmark* reporter = StartReporter();
    ASSERT_NE(reporter, nullptr);
    EXPECT_TRUE(Eventually(15000, [&] {
      return JobFiles() == std::vector<std::wstring>{kCompleted};
    })) << "the pending heartbeat was not delivered by a later run";
    StopAtOnce(reporter);
    EXPECT_EQ(HeartbeatsSince(server, before), 1u);
    ExpectWorkerEnded();
  }

  // A heartbeat a host hands in, from outside the job directory.
  static std::wstring HandedInHeartbeat(const std::string& content = {}) {
    const std::wstring folder = TestFolder() + L"handed in\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"Alive.report";
    EXPECT_TRUE(WriteWholeFile(path, content));
    return path;
  }

  // Heartbeats of any stamp received from `first` on.
  static size_t AnyHeartbeatsSince(const LoopbackHttpServer& server, size_t first) {
    const std::vector<std::string> requests = server.Requests();
    return std::count_if(requests.begin() + std::min(first, requests.size()), requests.end(),
                         [](const std::string& request) {
                           return request.starts_with("GET /urlrcv.php?mc=1&sc=9&uuid=");
                         });
  }

  // The handed-in heartbeat is queued, delivered once and completed.
  void ExpectHandedInHeartbeatDelivered(IQuillmark* reporter, LoopbackHttpServer& server) {
    const size_t requestsBefore = server.Requests().size();
    const size_t completedBefore = FilesEndingIn(TestJobDirectory(), L"#Alive.completed").size();
    EXPECT_EQ(reporter->Notify(NotifyKind::JobFile, HandedInHeartbeat().c_str()), S_OK);
    EXPECT_TRUE(Eventually(15000, [&] {
      return FilesEndingIn(TestJobDirectory(), L"#Alive.completed").size() == completedBefore + 1 &&
             FilesEndingIn(TestJobDirectory(), L".report").empty();
    })) << "the handed-in heartbeat was not delivered";
    EXPECT_EQ(AnyHeartbeatsSince(server, requestsBefore), 1u);
  }

  LoadedComponent component_;
  ScopedKernelHandle worker_;
};

using ReportServerFaultTest = HostFaultTest;

TEST_F(ReportServerFaultTest, TakenOrRefusedDeliversNotTakenOrNoAnswerKeepsTheReportPending) {
  std::optional<LoopbackHttpServer> server;
  ASSERT_TRUE(ListenAtReportServer(server)) << "port " << ReportServerPort << " stays busy";
  const struct {
    const char* behaviour;
    int status;
    bool delivered;
  } cases[] = {
      {"answers 200", 200, true},
      {"answers 404", 404, true},
      {"answers 503", 503, false},
      {"answers 502 from a proxy", 502, false},
      {"aborts the connection", LoopbackHttpServer::kReset, false},
      {"closes the connection unanswered", LoopbackHttpServer::kClose, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    QueueOneHeartbeat();
    server->Release(c.status);
    const size_t before = server->Requests().size();

    IQuillmark* reporter = StartReporter();
    ASSERT_NE(reporter, nullptr);
    if (c.delivered) {
      EXPECT_TRUE(
          Eventually(15000, [&] { return JobFiles() == std::vector<std::wstring>{kCompleted}; }));
    } else {
      // Sent, and, still pending, sent again once the wait is over.
      EXPECT_TRUE(Eventually(15000, [&] { return HeartbeatsSince(*server, before) >= 2; }));
    }
    StopAtOnce(reporter);
    ExpectWorkerEnded();

    if (c.delivered) {
      EXPECT_EQ(HeartbeatsSince(*server, before), 1u) << "a delivered heartbeat was sent again";
    } else {
      EXPECT_EQ(JobFiles(), std::vector<std::wstring>{kPending});
      ExpectLaterRunDelivers(*server);
    }
  }
}

// An overloaded server answers 503 for half a minute: the reporter tries a
// few times, each wait twice the last, and delivers once it is taken.
TEST_F(ReportServerFaultTest, AServerOverloadedForHalfAMinuteGetsAFewAttemptsAndOneDelivery) {
  std::optional<LoopbackHttpServer> server;
  ASSERT_TRUE(ListenAtReportServer(server, 503)) << "port " << ReportServerPort << " stays busy";
  QueueOneHeartbeat();
  IQuillmark* reporter = StartReporter();
  ASSERT_NE(reporter, nullptr);
  Sleep(30000);
  const size_t whileOverloaded = HeartbeatsSince(*server, 0);
  server->Release(200);
  EXPECT_TRUE(Eventually(60000, [&] { return JobFiles() == std::vector<std::wstring>{kCompleted}; }))
      << "not delivered once the server took reports again";
  StopAtOnce(reporter);
  ExpectWorkerEnded();
  // 1 s, 2 s, 4 s, ... (three quarters to all of each): 5 or 6 in 30 s.
  EXPECT_GE(whileOverloaded, 4u);
  EXPECT_LE(whileOverloaded, 7u);
  EXPECT_EQ(HeartbeatsSince(*server, 0), whileOverloaded + 1) << "one request delivered it";
}

// A server that takes each request and resets the connection gets a handful
// of attempts a minute, not one a second.
TEST_F(ReportServerFaultTest, AServerThatResetsEveryConnectionGetsAHandfulOfAttemptsAMinute) {
  std::optional<LoopbackHttpServer> server;
  ASSERT_TRUE(ListenAtReportServer(server, LoopbackHttpServer::kReset))
      << "port " << ReportServerPort << " stays busy";
  QueueOneHeartbeat();
  IQuillmark* reporter = StartReporter();
  ASSERT_NE(reporter, nullptr);
  Sleep(60000);
  StopAtOnce(reporter);
  ExpectWorkerEnded();
  EXPECT_EQ(JobFiles(), std::vector<std::wstring>{kPending});
  // Six to eight attempts (1 s, 2 s, 4 s, ... each three quarters to all of
  // it); WinINet may send a request once more on a connection reset before
  // any answer, so the server can see up to twice that. Once a second would
  // be sixty.
  const size_t attempts = server->Requests().size();
  EXPECT_GE(attempts, 5u);
  EXPECT_LE(attempts, 16u);
}

TEST_F(ReportServerFaultTest, WhileTheServerIsDownTheReportWaitsForALaterRun) {
  QueueOneHeartbeat();
  IQuillmark* reporter = StartReporter();
  ASSERT_NE(reporter, nullptr);
  Sleep(3000); // a few passes, each finding the server down
  StopAtOnce(reporter);
  ExpectWorkerEnded();
  EXPECT_EQ(JobFiles(), std::vector<std::wstring>{kPending});

  std::optional<LoopbackHttpServer> server;
  ASSERT_TRUE(ListenAtReportServer(server)) << "port " << ReportServerPort << " stays busy";
  ExpectLaterRunDelivers(*server);
}

TEST_F(ReportServerFaultTest, StopReturnsAtOnceWhileTheServerNeverAnswers) {
  std::optional<LoopbackHttpServer> server;
  IQuillmark* reporter = StartInAHeldRequest(server);
  ASSERT_NE(reporter, nullptr);

  StopAtOnce(reporter);
  // The request gives up by itself after its 30-second time-out; the worker
  // then leaves and the heartbeat waits for a later run.
  ASSERT_TRUE(worker_);
  EXPECT_EQ(WaitForSingleObject(worker_.get(), 45000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the worker is still held by the unanswered request";
  EXPECT_EQ(JobFiles(), std::vector<std::wstring>{kPending});
  EXPECT_EQ(HeartbeatsSince(*server, 0), 1u);

  ExpectLaterRunDelivers(*server);
}

// A pass that Stop abandoned in a request without answer holds no later
// start up, and completes nothing when the request returns at last.
TEST_F(ReportServerFaultTest, StartAfterStopDeliversWhileTheAbandonedRequestHangs) {
  std::optional<LoopbackHttpServer> server;
  IQuillmark* first = StartInAHeldRequest(server);
  ASSERT_NE(first, nullptr);
  ScopedKernelHandle abandoned(std::move(worker_));
  StopAtOnce(first);

  // The request gives up only after 30 seconds; the next start sends again
  // long before that.
  IQuillmark* second = StartReporter();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(Eventually(10000, [&] { return HeartbeatsSince(*server, 0) == 2; }))
      << "the new worker waited for the abandoned pass";

  server->Release(200);
  EXPECT_TRUE(
      Eventually(15000, [&] { return JobFiles() == std::vector<std::wstring>{kCompleted}; }));
  ASSERT_TRUE(abandoned);
  EXPECT_EQ(WaitForSingleObject(abandoned.get(), 15000), static_cast<DWORD>(WAIT_OBJECT_0));
  StopAtOnce(second);
  ExpectWorkerEnded();
  EXPECT_EQ(JobFiles(), std::vector<std::wstring>{kCompleted});
  EXPECT_EQ(HeartbeatsSince(*server, 0), 2u);
  EXPECT_TRUE(FilesEndingIn(TestJobDirectory(), L".partial").empty());
}

// The module answers that it can be unloaded only when no reporter and no
// worker lives: a worker abandoned in a request still runs the module's code
// after its reporter is released.
TEST_F(ReportServerFaultTest, UnloadQueryWaitsForTheLastReporterAndWorker) {
  using Call = HRESULT(STDAPICALLTYPE*)();
  const auto canUnloadNow = reinterpret_cast<Call>(
      reinterpret_cast<void*>(GetProcAddress(component_.module(), "DllCanUnloadNow")));
  ASSERT_NE(canUnloadNow, nullptr);
  // Workers of earlier tests may still be on their way out.
  EXPECT_TRUE(Eventually(15000, [&] { return canUnloadNow() == S_OK; }));

  std::optional<LoopbackHttpServer> server;
  IQuillmark* reporter = StartInAHeldRequest(server);
  ASSERT_NE(reporter, nullptr);
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "a reporter lives";
  StopAtOnce(reporter);
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "the worker still waits for the server";

  server->Release(200);
  ExpectWorkerEnded();
  EXPECT_EQ(canUnloadNow(), S_OK);
}

using JobDirectoryFaultTest = HostFaultTest;

// The job directory goes while the reporter runs, or a file takes its place:
// nothing breaks, a heartbeat handed in while no folder can be made fails
// visibly, and one handed in once it can is delivered.
TEST_F(JobDirectoryFaultTest, DeletedOrReplacedByAFileWhileTheReporterRuns) {
  std::optional<LoopbackHttpServer> server;
  ASSERT_TRUE(ListenAtReportServer(server)) << "port " << ReportServerPort << " stays busy";
  const std::wstring jobs = TestJobDirectory();
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced by a file" : "deleted");
    QueueOneHeartbeat();
    IQuillmark* reporter = StartReporter();
    ASSERT_NE(reporter, nullptr);
    ASSERT_TRUE(
        Eventually(15000, [&] { return JobFiles() == std::vector<std::wstring>{kCompleted}; }));

    EmptyDirectory(jobs);
    ASSERT_TRUE(RemoveDirectoryW(jobs.c_str()));
    if (replaced) {
      ASSERT_TRUE(WriteWholeFile(WithoutTrailingBackslash(jobs), "not a folder"));
    }
    Sleep(2500); // passes that find no job directory
    if (replaced) {
      EXPECT_EQ(reporter->Notify(NotifyKind::JobFile, HandedInHeartbeat().c_str()), E_FAIL);
      ASSERT_TRUE(DeleteFileW(WithoutTrailingBackslash(jobs).c_str()));
    }
    ExpectHandedInHeartbeatDelivered(reporter, *server);
    StopAtOnce(reporter);
    ExpectWorkerEnded();
  }
}

// Faults that need the fault-service script: a read-only job directory and a
// full disk. The run under that script gives them their own CTest entry.
class ServedJobDirectoryFaultTest : public HostFaultTest {
protected:
  void SetUp() override {
    HostFaultTest::SetUp();
    if (IsSkipped())
      return;
    service_ = FaultService::Find();
    if (!service_)
      GTEST_SKIP() << "runs under tests/e2e/fault-service only";
  }

  // Whatever a test left changed, so later tests find a plain folder.
  void TearDown() override {
    if (!service_)
      return;
    const std::wstring jobs = WithoutTrailingBackslash(TestJobDirectory());
    service_->Request("mutable", jobs);
    EmptyDirectory(TestJobDirectory());
    service_->Request("unmount", jobs);
  }

  std::optional<FaultService> service_;
};

// Read-only: the heartbeat is sent, but its file can neither be completed nor
// a new job written, so it stays pending. The process does not send it again:
// it completes the file once it can.
TEST_F(ServedJobDirectoryFaultTest, ReadOnlyJobDirectoryKeepsEveryReportPending) {
  std::optional<LoopbackHttpServer> server;
  ASSERT_TRUE(ListenAtReportServer(server)) << "port " << ReportServerPort << " stays busy";
  QueueOneHeartbeat();
  ASSERT_TRUE(WriteWholeFile(TestJobDirectory() + L"Dropped.report", ""));
  const std::vector<std::wstring> queued = FilesEndingIn(TestJobDirectory(), L"");
  const std::string immutable =
      service_->Request("immutable", WithoutTrailingBackslash(TestJobDirectory()));
  if (immutable != "ok")
    GTEST_SKIP() << "the job directory cannot be made read-only here: " << immutable;

  IQuillmark* reporter = StartReporter();
  ASSERT_NE(reporter, nullptr);
  EXPECT_TRUE(Eventually(15000, [&] { return HeartbeatsSince(*server, 0) == 1; }));
  Sleep(2500); // later passes do not send it again
  EXPECT_EQ(HeartbeatsSince(*server, 0), 1u);
  EXPECT_EQ(reporter->Notify(NotifyKind::JobFile, HandedInHeartbeat().c_str()), E_FAIL);
  EXPECT_EQ(FilesEndingIn(TestJobDirectory(), L""), queued);

  ASSERT_EQ(service_->Request("mutable", WithoutTrailingBackslash(TestJobDirectory())), "ok");
  EXPECT_EQ(reporter->Notify(NotifyKind::DispatchNow, nullptr), S_OK);
  EXPECT_TRUE(Eventually(15000, [&] {
    return JobFiles() == std::vector<std::wstring>{kCompleted} &&
           FilesEndingIn(TestJobDirectory(), L"#Dropped.completed").size() == 1;
  })) << "the pending jobs were not completed once the folder was writable";
  EXPECT_EQ(HeartbeatsSince(*server, 0), 1u) << "a new job object sent the report again";
  StopAtOnce(reporter);
  ExpectWorkerEnded();
}

// A full disk: a job that cannot be written fails visibly and leaves no part
// of itself behind, queued jobs are still delivered and completed, and once
// there is room again a handed-in job is taken.
TEST_F(ServedJobDirectoryFaultTest, FullDiskLosesNothingAndLeavesNoPartialJob) {
  std::optional<LoopbackHttpServer> server;
  ASSERT_TRUE(ListenAtReportServer(server)) << "port " << ReportServerPort << " stays busy";
  CreateDirectoryW(TestJobDirectory().c_str(), nullptr);
  const std::string mounted =
      service_->Request("mount-small", WithoutTrailingBackslash(TestJobDirectory()));
  if (mounted != "ok")
    GTEST_SKIP() << "no small file system can be mounted here: " << mounted;
  QueueOneHeartbeat();
  // Every byte and every file entry taken.
  const std::wstring filler = TestJobDirectory() + L"filler";
  const std::string chunk(4096, 'f');
  for (int i = 0; i < 64 && WriteWholeFile(filler + std::to_wstring(i), chunk); ++i) {
  }
  std::vector<std::wstring> fillers;
  for (int i = 0; i < 128; ++i) {
    const std::wstring name = filler + L"-empty" + std::to_wstring(i);
    if (!WriteWholeFile(name, ""))
      break;
    fillers.push_back(name);
  }
  ASSERT_FALSE(fillers.empty());

  IQuillmark* reporter = StartReporter();
  ASSERT_NE(reporter, nullptr);
  EXPECT_TRUE(Eventually(15000, [&] {
    return JobFiles() == std::vector<std::wstring>{kCompleted};
  })) << "a queued heartbeat was not completed on a full disk";
  EXPECT_EQ(reporter->Notify(NotifyKind::JobFile, HandedInHeartbeat().c_str()), E_FAIL);
  // Room for a file entry but not for its content.
  ASSERT_TRUE(DeleteFileW(fillers.back().c_str()));
  EXPECT_EQ(
      reporter->Notify(NotifyKind::JobFile, HandedInHeartbeat(std::string(65536, 'x')).c_str()),
      E_FAIL);
  EXPECT_TRUE(FilesEndingIn(TestJobDirectory(), L".report").empty());
  EXPECT_TRUE(FilesEndingIn(TestJobDirectory(), L".partial").empty());

  for (int i = 0; i < 64; ++i)
    DeleteFileW((filler + std::to_wstring(i)).c_str());
  ExpectHandedInHeartbeatDelivered(reporter, *server);
  StopAtOnce(reporter);
  ExpectWorkerEnded();
}

} // namespace

namespace {

constexpr size_t kDeepHostLength = 249;

std::string ScanResultOf(std::initializer_list<int> ids) {
  std::string items;
  for (const int id : ids)
    items += "<Item ID=\"" + std::to_string(id) + "\" Name=\"item" + std::to_string(id) + "\"/>";
  return "<Msg><Type><Src Location=\"HKLM\\Run\">" + items + "</Src></Type></Msg>";
}

// The newest completed scan report in `jobs`.
std::string LatestScanReport(const std::wstring& jobs) {
  std::vector<std::wstring> completed = FilesEndingIn(jobs, L"#Scan.completed");
  std::sort(completed.begin(), completed.end());
  return completed.empty() ? std::string() : ReadWholeFile(jobs + completed.back());
}

// A host installed so deep that its job directory's paths pass 260
// characters keeps its whole job store there: the directory is made, a
// handed-in job is copied in through a draft, queued files are stamped, run
// and completed, the scan counter is read and replaced, and the start-up
// clean-up removes yesterday's completed files and abandoned drafts.
TEST(LongJobDirectoryTest, HostInADeepFolderKeepsItsJobStore) {
  // As deep as a host can be and still be started: its job directory alone
  // passes 260 characters.
  std::wstring host = TestFolder() + L"deep\\";
  CreateDirectoryW(host.c_str(), nullptr);
  while (host.size() < kDeepHostLength) {
    host += std::wstring(std::min<size_t>(40, kDeepHostLength - host.size() - 1), L'd') + L"\\";
    ASSERT_TRUE(CreateDirectoryW(host.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  for (const wchar_t* file : {L"qmhost.exe", L"Quillmark.dll", L"Brantle.dll"})
    ASSERT_TRUE(CopyFileW((TestFolder() + file).c_str(), (host + file).c_str(), FALSE));
  // No job directory yet: the reporter's start makes it.
  const std::wstring jobs = host + L"ReportJobs\\";
  EmptyDirectory(jobs);
  RemoveDirectoryW(jobs.c_str());
  ASSERT_GE(jobs.size(), size_t{MAX_PATH});
  const std::wstring handIn = TestFolder() + L"deep hand-in\\";
  CreateDirectoryW(handIn.c_str(), nullptr);
  ASSERT_TRUE(WriteWholeFile(handIn + L"Scan.report", ""));
  const std::wstring command = L"qmhost run --seconds 3 --jobfile \"" + handIn + L"Scan.report\"";

  // The test upload component beside the host takes every hand-over, so the
  // counter takes the reported IDs.
  ASSERT_TRUE(WriteWholeFile(host + L"ScanResult.xml", ScanResultOf({7, 9})));
  // Started in a short folder, where its output file can be made.
  ProcessResult run = RunProcess(host + L"qmhost.exe", command, handIn);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("Scan.report) -> 0x00000000"), std::string::npos) << run.output;
  EXPECT_EQ(FilesEndingIn(jobs, L"#Scan.completed").size(), 1u);
  EXPECT_EQ(ReadWholeFile(jobs + L"itemsReportedYet"), "\xEF\xBB\xBF"
                                                       "7\r\n9\r\n");

  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t yesterday[64];
  swprintf(yesterday, 64, L"%04u01%02u000000#Alive.completed", now.wYear, now.wDay - 1);
  const std::wstring abandoned = L"20090101000000#Alive.report.1.4294967293.partial";
  for (const std::wstring& name :
       {std::wstring(L"20090101000000#Dropped.report"), std::wstring(L"Unstamped.report"),
        abandoned, std::wstring(yesterday)})
    ASSERT_TRUE(WriteWholeFile(jobs + name, ""));
  ASSERT_TRUE(WriteWholeFile(host + L"ScanResult.xml", ScanResultOf({7, 9, 11})));
  run = RunProcess(host + L"qmhost.exe", command, handIn);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  // The host's own heartbeat may stay pending: no report server listens.
  EXPECT_TRUE(FilesEndingIn(jobs, L"Dropped.report").empty());
  EXPECT_TRUE(FilesEndingIn(jobs, L"Unstamped.report").empty());
  EXPECT_EQ(FilesEndingIn(jobs, L"20090101000000#Dropped.completed").size(), 1u);
  EXPECT_EQ(FilesEndingIn(jobs, L"#Unstamped.completed").size(), 1u);
  EXPECT_TRUE(FilesEndingIn(jobs, L".partial").empty());
  if (now.wDay != 1) {
    EXPECT_TRUE(FilesEndingIn(jobs, yesterday).empty());
  }
  EXPECT_EQ(FilesEndingIn(jobs, L"#Scan.completed").size(), 2u);
  const std::string report = LatestScanReport(jobs);
  EXPECT_NE(report.find("FileName=\"item11\""), std::string::npos) << report;
  EXPECT_EQ(report.find("FileName=\"item9\""), std::string::npos) << report;
  EXPECT_EQ(ReadWholeFile(jobs + L"itemsReportedYet"), "\xEF\xBB\xBF"
                                                       "7\r\n9\r\n11\r\n");
}

} // namespace
