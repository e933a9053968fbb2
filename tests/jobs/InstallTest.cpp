#include "jobs/Install.h"
#include "jobs/JobFactory.h"
#include "platform/DraftFiles.h"
#include "platform/ScopedHandle.h"
#include "support/JobTestContext.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace quillmark;

using namespace testing_files;
using namespace testing_http;
using namespace std::chrono_literals;

namespace {

constexpr wchar_t kJobName[] = L"20091106153042#Install.report";

// `stamp` is the one of kJobName unless given.
std::string ReportLine(int code, const std::string& stamp = "2009110615304") {
  return "GET /urlrcv.php?mc=1&sc=" + std::to_string(code) +
         "&uuid=0A1B2C3D4E5F60718293A4B5C6D7E8F9&ts=" + stamp + " HTTP/1.0";
}

// Answers the first request it receives with 200, and stops listening before
// it answers: a later request of the same run is refused.
class OneAnswerServer {
public:
  OneAnswerServer() : listener_(ListenOnLoopback(0)), port_(PortOf(listener_)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneAnswerServer() { thread_.join(); }
  OneAnswerServer(const OneAnswerServer&) = delete;
  OneAnswerServer& operator=(const OneAnswerServer&) = delete;

  unsigned short Port() const { return port_; }

  std::vector<std::string> RequestLines() const {
    std::lock_guard lock(lock_);
    return lines_;
  }

private:
  void Serve() {
    const Winsock& ws = Winsock::Get();
    if (!Readable(listener_.get(), 10000))
      return;
    const Socket client(ws.accept(listener_.get(), nullptr, nullptr));
    listener_.Close();
    if (!client)
      return;
    std::string request;
    char chunk[1024];
    while (request.find("\r\n\r\n") == std::string::npos && Readable(client.get(), 5000)) {
      const int got = ws.recv(client.get(), chunk, sizeof(chunk), 0);
      if (got <= 0)
        break;
      request.append(chunk, got);
    }
    {
      std::lock_guard lock(lock_);
      lines_.push_back(SplitRequest(request).line);
    }
    const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ws.send(client.get(), answer.data(), static_cast<int>(answer.size()), 0);
    ws.shutdown(client.get(), SD_SEND);
    // Let the client read the answer before the connection goes.
    char byte;
    while (Readable(client.get(), 2000) && ws.recv(client.get(), &byte, 1, 0) > 0) {
    }
  }

  Socket listener_;
  const unsigned short port_;
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

class InstallTest : public ::testing::Test {
protected:
  void SetUp() override { jobs_ = FreshJobDirectory(); }

  void SendTo(unsigned short port) { ctx_.SendTo(port); }

  // A job for a fresh job file with `content`.
  std::unique_ptr<Jobs::ReportJob> JobWith(const std::string& content) {
    EXPECT_TRUE(WriteTextFile(jobs_ + kJobName, content));
    return NewJob();
  }

  // A new job object for the job file, as each dispatch makes one.
  std::unique_ptr<Jobs::ReportJob> NewJob(const std::wstring& name = kJobName) const {
    return CreateJob(L"Install", ctx_.FileOf(name));
  }

  // "Reported" of `section` in the job file; -1 when absent.
  int Reported(const wchar_t* section) const {
    return static_cast<int>(
        GetPrivateProfileIntW(section, L"Reported", -1, (jobs_ + kJobName).c_str()));
  }

  std::wstring jobs_;
  JobTestContext ctx_;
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
    EXPECT_TRUE(ctx_.Run(*job).ok());
    EXPECT_EQ(RequestLines(server), c.lines);
    for (const std::string& line : c.lines) {
      const wchar_t* section = line == ReportLine(11) ? L"Tal" : L"Pym";
      EXPECT_EQ(Reported(section), 1) << line;
    }
  }
}

TEST_F(InstallTest, WhileTheServerIsDownBothStayUnreportedAndAreTriedEachRun) {
  const auto job = JobWith("[Pym]\r\nInstalled=1\r\n[Tal]\r\nInstalled=1\r\n");
  SendTo(RefusingPort());
  EXPECT_EQ(ctx_.Run(*job).error(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));

  // A server that aborts every request: after the first failure of a run,
  // the other report waits with the server.
  LoopbackHttpServer server(LoopbackHttpServer::kReset);
  SendTo(server.Port());
  EXPECT_FALSE(ctx_.Run(*job).ok());
  EXPECT_EQ(RequestLines(server), std::vector<std::string>{ReportLine(11)});
  EXPECT_EQ(Reported(L"Tal"), -1);
  EXPECT_EQ(Reported(L"Pym"), -1);

  server.Release(200);
  EXPECT_TRUE(ctx_.Run(*job).ok());
  EXPECT_EQ(RequestLines(server),
            (std::vector<std::string>{ReportLine(11), ReportLine(11), ReportLine(12)}));
}

TEST_F(InstallTest, AfterTalWasSentAndPymFailedOnlyPymIsSentAgain) {
  const auto job = JobWith("[Pym]\r\nInstalled=1\r\n[Tal]\r\nInstalled=1\r\n");
  // The server answers the Tal request and is gone before Pym's.
  OneAnswerServer first;
  SendTo(first.Port());
  EXPECT_FALSE(ctx_.Run(*job).ok());
  EXPECT_EQ(first.RequestLines(), std::vector<std::string>{ReportLine(11)});
  EXPECT_EQ(Reported(L"Tal"), 1);
  EXPECT_EQ(Reported(L"Pym"), -1);

  LoopbackHttpServer second;
  SendTo(second.Port());
  EXPECT_TRUE(ctx_.Run(*job).ok());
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
    const ScopedFileHandle held(CreateFileW(job->file().path().c_str(), GENERIC_READ,
                                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    for (int run = 0; run < 3; ++run)
      EXPECT_FALSE(ctx_.Run(*job).ok()) << "run " << run;
    EXPECT_EQ(RequestLines(server), std::vector<std::string>{ReportLine(11)});
    EXPECT_EQ(Reported(L"Tal"), -1);
  }
  // Let go: the mark is saved and the job is done, without a second report.
  EXPECT_TRUE(ctx_.Run(*job).ok());
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(Reported(L"Tal"), 1);
  EXPECT_EQ(DirectoryNames(jobs_), std::vector<std::wstring>{kJobName});
}

// Each dispatch makes new job objects: what was sent is remembered for the
// process, or every pass would send the report again.
TEST_F(InstallTest, AReportWhoseMarkCannotBeSavedIsNotSentAgainByANewJobObject) {
  LoopbackHttpServer server;
  SendTo(server.Port());
  ASSERT_TRUE(WriteTextFile(jobs_ + kJobName, "[Tal]\r\nInstalled=1\r\n"));
  // A folder where this thread's draft goes: the mark cannot be saved.
  const std::wstring draft = DraftPath(jobs_ + kJobName);
  ASSERT_TRUE(CreateDirectoryW(draft.c_str(), nullptr));
  for (int dispatch = 0; dispatch < 2; ++dispatch)
    EXPECT_FALSE(ctx_.Run(*NewJob()).ok()) << "dispatch " << dispatch;
  EXPECT_EQ(RequestLines(server), std::vector<std::string>{ReportLine(11)});
  EXPECT_EQ(Reported(L"Tal"), -1);

  ASSERT_TRUE(RemoveDirectoryW(draft.c_str()));
  EXPECT_TRUE(ctx_.Run(*NewJob()).ok());
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(Reported(L"Tal"), 1);
  EXPECT_EQ(DirectoryNames(jobs_), std::vector<std::wstring>{kJobName});
}

// A hand-in copied with its read-only attribute could never be marked, and
// its drafts could not be removed; copied with its times, its draft would
// look abandoned to a clean-up while it is written.
TEST_F(InstallTest, AnOldReadOnlyHandInIsReportedOnceAndCompletes) {
  LoopbackHttpServer server;
  SendTo(server.Port());
  const std::wstring source = FreshFolder(L"hand-in") + L"Install.ini";
  ASSERT_TRUE(WriteTextFile(source, "[Pym]\r\nInstalled=1\r\n"));
  ASSERT_TRUE(SetFileTimes(source, LocalTime(2009, 3, 15)));
  ASSERT_TRUE(SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
  const uint64_t earliest = AMinuteAgo();
  ASSERT_TRUE(ctx_.store.CopyIn(source).ok());
  const std::wstring name = L"20090315120000#Install.report";
  ASSERT_EQ(DirectoryNames(jobs_), std::vector<std::wstring>{name});
  WIN32_FILE_ATTRIBUTE_DATA copy;
  ASSERT_TRUE(GetFileAttributesExW((jobs_ + name).c_str(), GetFileExInfoStandard, &copy));
  // Wine run as root writes read-only files all the same: the attribute
  // itself shows what Windows would refuse.
  EXPECT_EQ(copy.dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_GE(Ticks(copy.ftCreationTime), earliest);
  EXPECT_GE(Ticks(copy.ftLastWriteTime), earliest);

  const std::unique_ptr<Jobs::ReportJob> job = NewJob(name);
  EXPECT_TRUE(ctx_.Run(*job).ok());
  EXPECT_EQ(RequestLines(server), (std::vector<std::string>{ReportLine(11, "2009031512000"),
                                                            ReportLine(12, "2009031512000")}));
  EXPECT_TRUE(job->Complete().ok());
  EXPECT_EQ(DirectoryNames(jobs_), std::vector<std::wstring>{L"20090315120000#Install.completed"});
}

TEST_F(InstallTest, OnlyAFileThatIsGoneCompletesTheJobUnsent) {
  LoopbackHttpServer server;
  SendTo(server.Port());
  const struct {
    const char* name;
    std::wstring directory;
    bool done;
  } cases[] = {
      {"file deleted", jobs_, true},
      {"folder deleted", jobs_ + L"gone\\", true},
      // Any other failure to look at the file says nothing about it.
      {"name refused", jobs_ + L"refused<\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs::Install job(JobFile(c.directory, kJobName, ctx_.clock));
    EXPECT_EQ(ctx_.Run(job).ok(), c.done);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(DirectoryNames(jobs_).empty());
  }
}

TEST_F(InstallTest, InAFolderTooLongForTheIniFunctionsItStaysPendingUnsent) {
  LoopbackHttpServer server;
  SendTo(server.Port());
  Jobs::Install job(JobFile(L"C:\\" + std::wstring(300, L'j') + L"\\", kJobName, ctx_.clock));
  EXPECT_EQ(ctx_.Run(job).error(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(InstallTest, MadeForItsKindAndQueuedAfterAllOthers) {
  for (const wchar_t* kind : {L"Install", L"INSTALL"}) {
    std::unique_ptr<Jobs::ReportJob> job = CreateJob(kind, ctx_.FileOf(kJobName));
    EXPECT_EQ(job->GetKindName(), L"Install");
    EXPECT_EQ(job->timeValue(), 0);
    EXPECT_EQ(job->file().timeStampText(), L"2009110615304");
  }
}

} // namespace
