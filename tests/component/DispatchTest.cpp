#include "component/Dispatch.h"
#include "component/ProcessState.h"
#include "component/Worker.h"
#include "tests/component/ComponentTestSupport.h"

#include <gtest/gtest.h>

using namespace quillmark;

using namespace testing_files;

namespace {

class DispatchTest : public ::testing::Test {
protected:
  void SetUp() override { directory_ = FreshJobDirectory(); }

  // The listing's own result is checked where a test makes it fail.
  void Dispatch() { static_cast<void>(DispatchJobs(state_, store_)); }
  void Run() { RunJobs(*process_, state_, store_); }

  void Drop(const std::wstring& name, const std::string& content = {}) {
    ASSERT_TRUE(WriteTextFile(directory_ + name, content));
  }

  // The queue as the names of the files its jobs are bound to.
  std::vector<std::wstring> QueuedNames() const {
    std::vector<std::wstring> names;
    for (const auto& job : state_.jobs) {
      EXPECT_EQ(job->file().path().substr(0, directory_.size()), directory_);
      names.push_back(job->file().path().substr(directory_.size()));
    }
    return names;
  }

  std::wstring directory_;
  std::shared_ptr<FixedClock> clockOwner_ =
      std::make_shared<FixedClock>(LocalTime(2009, 3, 15, 12, 15, 0));
  FixedClock& clock_ = *clockOwner_;
  ReporterState state_{TestEnvironment(clockOwner_)};
  JobStore store_{TestJobDirectory(), clock_};
  const std::shared_ptr<ProcessState> process_ = FreshProcess();
};

TEST_F(DispatchTest, StampsUnstampedFilesAndQueuesNewestFirst) {
  for (const wchar_t* name : {L"20090315120000#Alive.report", L"Scan.report",
                              L"20090314093000#alive.report", L"20090301000000#Install.report"})
    Drop(name);

  Dispatch();

  EXPECT_EQ(QueuedNames(), (std::vector<std::wstring>{
                               L"20090315121500#Scan.report",
                               L"20090315120000#Alive.report",
                               L"20090314093000#alive.report",
                               L"20090301000000#Install.report",
                           }));
  EXPECT_EQ(state_.jobs[0]->timeValue(), 20090315121500);
  EXPECT_EQ(state_.jobs[0]->file().completedPath(), directory_ + L"20090315121500#Scan.completed");
  EXPECT_EQ(state_.jobs[1]->timeValue(), 20090315120000);
  EXPECT_EQ(state_.jobs[2]->timeValue(), 20090314093000);
  EXPECT_FALSE(FileExists(directory_ + L"Scan.report"));
}

TEST_F(DispatchTest, QueuesOnlyPlainFilesEndingInReport) {
  const struct {
    const wchar_t* dropped;
    std::vector<std::wstring> queued;
  } cases[] = {
      {L"Alive.report", {L"20090315121500#Alive.report"}},
      {L"Alive.REPORT", {L"20090315121500#Alive.report"}},
      {L"20090315120000#ALIVE.REPORT", {L"20090315120000#ALIVE.REPORT"}},
      {L"a#b#Alive.report", {L"a#b#Alive.report"}},
      {L"20090315120000#Alive.txt", {}},
      {L"20090315120000#Alive.report.tmp", {}},
      {L"20090315120000#Alive.completed", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "dropped " << c.dropped);
    EmptyDirectory(directory_);
    Drop(c.dropped);
    Dispatch();
    EXPECT_EQ(QueuedNames(), c.queued);
    if (c.queued.empty()) {
      EXPECT_EQ(DirectoryNames(directory_), std::vector<std::wstring>{c.dropped});
    }
  }

  EmptyDirectory(directory_);
  ASSERT_TRUE(CreateDirectoryW((directory_ + L"20090315120000#Alive.report").c_str(), nullptr));
  Dispatch();
  EXPECT_TRUE(state_.jobs.empty());
}

TEST_F(DispatchTest, UnknownKindCompletesInTheFollowingRun) {
  Drop(L"20090315120000#Foo.report");
  Dispatch();
  ASSERT_EQ(state_.jobs.size(), 1u);
  EXPECT_EQ(state_.jobs[0]->GetKindName(), L"ReportJob");

  Run();
  EXPECT_TRUE(state_.jobs.empty());
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::wstring>{L"20090315120000#Foo.completed"});
}

TEST_F(DispatchTest, FileThatCannotBeStampedStaysUntouchedUntilALaterDispatch) {
  Drop(L"Alive.report", "mine");
  Drop(L"20090315121500#Alive.report", "taken");

  Dispatch();
  EXPECT_EQ(QueuedNames(), std::vector<std::wstring>{L"20090315121500#Alive.report"});
  EXPECT_EQ(ReadTextFile(directory_ + L"Alive.report"), "mine");
  EXPECT_EQ(ReadTextFile(directory_ + L"20090315121500#Alive.report"), "taken");

  clock_.Set(LocalTime(2009, 3, 15, 12, 15, 1));
  Dispatch();
  EXPECT_EQ(QueuedNames(), (std::vector<std::wstring>{L"20090315121501#Alive.report",
                                                      L"20090315121500#Alive.report"}));
  EXPECT_EQ(ReadTextFile(directory_ + L"20090315121501#Alive.report"), "mine");
}

// Names other programs may leave in the job directory. Each file is stamped
// at most once and then completed under its queued name (none of these kinds
// is known, so each completes on its first run); a name too long to be
// stamped stays pending as it is, and no dispatch keeps renaming a file.
TEST_F(DispatchTest, UnusualNamesAreStampedAtMostOnceAndEndCompletedOrUntouched) {
  // A name has at most 255 characters; the stamp adds 15, ".completed" 3
  // more than ".report". The job directory takes the paths beyond 260.
  const std::wstring longestStampable(255 - 15 - 10, L'x');
  const std::wstring tooLongToStamp(255 - 15 - 7 + 1, L'y');
  const std::wstring longStamped = L"20090315120000#" + std::wstring(255 - 15 - 10, L'z');
  const std::wstring tooLongToComplete = L"20090315120000#" + std::wstring(255 - 15 - 7, L'w');
  const struct {
    std::wstring dropped;
    std::wstring endsAs;
  } cases[] = {
      {L".report", L"20090315121500#.completed"},
      {L".REPORT", L"20090315121500#.completed"},
      {L"#.report", L"#.completed"},
      {L"##Alive.report", L"##Alive.completed"},
      {L"a#b#c#d#e#f#Alive.report", L"a#b#c#d#e#f#Alive.completed"},
      {std::wstring(200, L'#') + L".report", std::wstring(200, L'#') + L".completed"},
      {L"x.y.report", L"20090315121500#x.y.completed"},
      {L"Alive .report", L"20090315121500#Alive .completed"},
      // Characters of the ANSI code page and beyond it.
      {L"Ünïcødé.report", L"20090315121500#Ünïcødé.completed"},
      {L"20090315120000#Привет.report", L"20090315120000#Привет.completed"},
      {L"日本語#レポート.report", L"日本語#レポート.completed"},
      {L"\U0001F600.report", L"20090315121500#\U0001F600.completed"},
      {L"-7#Alive2.report", L"-7#Alive2.completed"},
      {L"99999999999999999999999#Job.report", L"99999999999999999999999#Job.completed"},
      {longestStampable + L".report", L"20090315121500#" + longestStampable + L".completed"},
      {tooLongToStamp + L".report", tooLongToStamp + L".report"},
      {longStamped + L".report", longStamped + L".completed"},
      // Done all the same: the pending file goes, only its completed copy is lost.
      {tooLongToComplete + L".report", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "dropped " << testing::PrintToString(c.dropped));
    EmptyDirectory(directory_);
    Drop(c.dropped);
    for (WORD second = 0; second < 3; ++second) {
      clock_.Set(LocalTime(2009, 3, 15, 12, 15, second));
      Dispatch();
      Run();
      EXPECT_TRUE(state_.jobs.empty());
    }
    EXPECT_EQ(DirectoryNames(directory_),
              c.endsAs.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.endsAs});
  }
}

TEST_F(DispatchTest, ReplacesTheWholeQueue) {
  state_.jobs.push_back(std::make_unique<Jobs::ReportJob>());
  Dispatch();
  EXPECT_TRUE(state_.jobs.empty());

  state_.jobs.push_back(std::make_unique<Jobs::ReportJob>());
  ASSERT_TRUE(RemoveDirectoryW(directory_.c_str()));
  EXPECT_EQ(DispatchJobs(state_, store_).error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(state_.jobs.empty());
}

TEST_F(DispatchTest, StoppedWorkerRenamesNothing) {
  Drop(L"Alive.report");
  ReporterState stopped(TestEnvironment(clockOwner_));
  stopped.cancel.Cancel();
  EXPECT_TRUE(DispatchJobs(stopped, store_).ok());
  EXPECT_TRUE(stopped.jobs.empty());
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::wstring>{L"Alive.report"});
}

} // namespace
