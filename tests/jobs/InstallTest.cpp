#include "jobs/Install.h"
#include "component/JobFactory.h"
#include "component/ProcessState.h"
#include "jobs/JobFile.h"
#include "jobs/ReportRequest.h"
#include "platform/ScopedHandle.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

using namespace testing_files;
using namespace testing_http;
using namespace std::chrono_literals;

namespace {

constexpr wchar_t kUuid[] = L"0A1B2C3D4E5F60718293A4B5C6D7E8F9";
constexpr wchar_t kJobName[] = L"20091106153042#Install.report";

std::string ReportLine(int code) {
  return "GET /urlrcv.php?mc=1&sc=" + std::to_string(code) +
         "&uuid=0A1B2C3D4E5F60718293A4B5C6D7E8F9&ts=2009110615304 HTTP/1.0";
}

class InstallTest : public ::testing::Test {
protected:
  void SetUp() override {
    jobs_ = FreshJobDirectory();
    ProcessState& process = Process();
    std::lock_guard lock(process.setupLock);
    process.machineUuid = kUuid;
  }
  void TearDown() override { ClearReportServerForTesting(); }

  void SendTo(unsigned short port) { SetReportServerForTesting(L"127.0.0.1", port); }

  // A job bound to a fresh job file with `content`.
  std::unique_ptr<Jobs::ReportJob> JobWith(const std::string& content) {
    EXPECT_TRUE(WriteTextFile(jobs_ + kJobName, content));
    std::unique_ptr<Jobs::ReportJob> job = CreateJob(L"Install");
    BindToFile(*job, kJobName);
    return job;
  }

  // "Reported" of `section` in the job file; -1 when absent.
  int Reported(const wchar_t* section) const {
    return static_cast<int>(
        GetPrivateProfileIntW(section, L"Reported", -1, (jobs_ + kJobName).c_str()));
  }

  std::wstring jobs_;
};

TEST_F(InstallTest, SendsEachProductToReportOnceAndMarksIt) {
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"Tal", "[Tal]\r\nInstalled=1\r\n", {ReportLine(11)}},
      {"Pym (Tal by default)", "[Pym]\r\nInstalled=1\r\n", {ReportLine(11), ReportLine(12)}},
      {"Pym without Tal", "[Pym]\r\nInstalled=1\r\n[Tal]\r\nInstalled=0\r\n", {ReportLine(12)}},
      {"empty file from the host", "", {ReportLine(11)}},
      {"nothing installed", "[Tal]\r\nInstalled=0\r\n[Pym]\r\nInstalled=0\r\n", {}},
      {"all reported",
       "[Pym]\r\nInstalled=1\r\nReported=1\r\n[Tal]\r\nInstalled=1\r\nReported=1\r\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    SendTo(server.Port());
    const auto job = JobWith(c.content);
    EXPECT_EQ(job->Execute(0), 0);
    EXPECT_EQ(RequestLines(server), c.lines);
    for (const std::string& line : c.lines) {
      const wchar_t* section = line == ReportLine(11) ? L"Tal" : L"Pym";
      EXPECT_EQ(Reported(section), 1) << line;
    }
  }
}

TEST_F(InstallTest, WhileTheServerIsDownBothStayUnreportedAndAreTriedEveryRun) {
  const auto job = JobWith("[Pym]\r\nInstalled=1\r\n[Tal]\r\nInstalled=1\r\n");
  SendTo(RefusingPort());
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(job->Execute(0), 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));

  // A server that aborts every request shows both attempts of a run.
  LoopbackHttpServer server(LoopbackHttpServer::kReset);
  SendTo(server.Port());
  EXPECT_EQ(job->Execute(0), 1);
  EXPECT_EQ(RequestLines(server), (std::vector<std::string>{ReportLine(11), ReportLine(12)}));
  EXPECT_EQ(Reported(L"Tal"), -1);
  EXPECT_EQ(Reported(L"Pym"), -1);

  server.Release(200);
  EXPECT_EQ(job->Execute(0), 0);
  EXPECT_EQ(server.Requests().size(), 4u);
}

TEST_F(InstallTest, AfterTalWasSentAndPymFailedOnlyPymIsSentAgain) {
  const auto job = JobWith("[Pym]\r\nInstalled=1\r\n[Tal]\r\nInstalled=1\r\n");
  // The Tal request waits for an answer while the server for Pym's request is
  // swapped for a port that refuses it.
  LoopbackHttpServer first(LoopbackHttpServer::kHold);
  SendTo(first.Port());
  auto run = std::async(std::launch::async, [&] { return job->Execute(0); });
  ASSERT_TRUE(first.WaitForRequests(1, 10s));
  SendTo(RefusingPort());
  first.Release(200);
  EXPECT_EQ(run.get(), 1);
  EXPECT_EQ(RequestLines(first), std::vector<std::string>{ReportLine(11)});
  EXPECT_EQ(Reported(L"Tal"), 1);
  EXPECT_EQ(Reported(L"Pym"), -1);

  LoopbackHttpServer second;
  SendTo(second.Port());
  EXPECT_EQ(job->Execute(0), 0);
  EXPECT_EQ(RequestLines(second), std::vector<std::string>{ReportLine(12)});
  EXPECT_EQ(Reported(L"Pym"), 1);
}

TEST_F(InstallTest, AReportWhoseMarkCannotBeSavedIsNotSentAgainByTheJob) {
  LoopbackHttpServer server;
  SendTo(server.Port());
  const auto job = JobWith("[Tal]\r\nInstalled=1\r\n");
  {
    // A scanner or backup tool holds the file open: it can be read, not
    // replaced, so the mark cannot be saved.
    const ScopedFileHandle held(CreateFileW(job->filePath.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    for (int run = 0; run < 3; ++run)
      EXPECT_EQ(job->Execute(0), 1) << "run " << run;
    EXPECT_EQ(RequestLines(server), std::vector<std::string>{ReportLine(11)});
    EXPECT_EQ(Reported(L"Tal"), -1);
  }
  // Let go: the mark is saved and the job is done, without a second report.
  EXPECT_EQ(job->Execute(0), 0);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(Reported(L"Tal"), 1);
  EXPECT_EQ(DirectoryNames(jobs_), std::vector<std::wstring>{kJobName});
}

TEST_F(InstallTest, OnlyAFileThatIsGoneCompletesTheJobUnsent) {
  LoopbackHttpServer server;
  SendTo(server.Port());
  const struct {
    const char* name;
    std::wstring path;
    int32_t result;
  } cases[] = {
      {"file deleted", jobs_ + kJobName, 0},
      {"folder deleted", jobs_ + L"gone\\" + kJobName, 0},
      // Any other failure to look at the file says nothing about it.
      {"name refused", jobs_ + L"refused<\\" + kJobName, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto job = JobWith("[Tal]\r\nInstalled=1\r\n");
    ASSERT_TRUE(DeleteFileW(job->filePath.c_str()));
    job->filePath = c.path;
    EXPECT_EQ(job->Execute(0), c.result);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(DirectoryNames(jobs_).empty());
  }
}

TEST_F(InstallTest, InAFolderTooLongForTheIniFunctionsItStaysPendingUnsent) {
  LoopbackHttpServer server;
  SendTo(server.Port());
  const auto job = JobWith("[Tal]\r\nInstalled=1\r\n");
  job->filePath = L"C:\\" + std::wstring(300, L'j') + L"\\" + kJobName;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(job->Execute(0), 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(InstallTest, MadeForItsKindAndQueuedAfterAllOthers) {
  for (const wchar_t* kind : {L"Install", L"INSTALL"}) {
    std::unique_ptr<Jobs::ReportJob> job = CreateJob(kind);
    BindToFile(*job, kJobName);
    EXPECT_EQ(job->GetKindName(), L"Install");
    EXPECT_EQ(job->timeValue, 0);
    EXPECT_EQ(job->timeStampText, L"2009110615304");
  }
}

} // namespace
