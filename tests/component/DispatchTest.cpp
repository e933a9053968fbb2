#include "component/Dispatch.h"
#include "component/Worker.h"
#include "platform/FileListing.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace testing_files;

namespace {

class DispatchTest : public ::testing::Test {
protected:
  void SetUp() override { directory_ = FreshJobDirectory(); }
  void TearDown() override { EnsureDirectories(); }

  void Drop(const std::wstring& name, const std::string& content = {}) {
    ASSERT_TRUE(WriteTextFile(directory_ + name, content));
  }

  // The queue as the names of the files its jobs are bound to.
  std::vector<std::wstring> QueuedNames() const {
    std::vector<std::wstring> names;
    for (const auto& job : state_.jobs) {
      EXPECT_EQ(job->filePath.substr(0, directory_.size()), directory_);
      names.push_back(job->filePath.substr(directory_.size()));
    }
    return names;
  }

  std::wstring directory_;
  ReporterState state_;
  FixedClock clock_{LocalTime(2009, 3, 15, 12, 15, 0)};
};

TEST_F(DispatchTest, StampsUnstampedFilesAndQueuesNewestFirst) {
  for (const wchar_t* name : {L"20090315120000#Alive.report", L"Scan.report",
                              L"20090314093000#alive.report", L"20090301000000#Install.report"})
    Drop(name);

  DispatchJobs(state_);

  EXPECT_EQ(QueuedNames(), (std::vector<std::wstring>{
                               L"20090315121500#Scan.report",
                               L"20090315120000#Alive.report",
                               L"20090314093000#alive.report",
                               L"20090301000000#Install.report",
                           }));
  EXPECT_EQ(state_.jobs[0]->timeValue, 20090315121500);
  EXPECT_EQ(state_.jobs[0]->completedPath, directory_ + L"20090315121500#Scan.completed");
  EXPECT_EQ(state_.jobs[1]->timeValue, 20090315120000);
  EXPECT_EQ(state_.jobs[2]->timeValue, 20090314093000);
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
    DispatchJobs(state_);
    EXPECT_EQ(QueuedNames(), c.queued);
    if (c.queued.empty()) {
      EXPECT_EQ(DirectoryNames(directory_), std::vector<std::wstring>{c.dropped});
    }
  }

  EmptyDirectory(directory_);
  ASSERT_TRUE(CreateDirectoryW((directory_ + L"20090315120000#Alive.report").c_str(), nullptr));
  DispatchJobs(state_);
  EXPECT_TRUE(state_.jobs.empty());
}

TEST_F(DispatchTest, KindIsThePartOfTheStemAfterTheFirstHash) {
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

TEST_F(DispatchTest, UnknownKindCompletesInTheFollowingRun) {
  Drop(L"20090315120000#Foo.report");
  DispatchJobs(state_);
  ASSERT_EQ(state_.jobs.size(), 1u);
  EXPECT_EQ(state_.jobs[0]->GetKindName(), L"ReportJob");

  RunJobs(state_);
  EXPECT_TRUE(state_.jobs.empty());
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::wstring>{L"20090315120000#Foo.completed"});
}

TEST_F(DispatchTest, FileThatCannotBeStampedStaysUntouchedUntilALaterDispatch) {
  Drop(L"Alive.report", "mine");
  Drop(L"20090315121500#Alive.report", "taken");

  DispatchJobs(state_);
  EXPECT_EQ(QueuedNames(), std::vector<std::wstring>{L"20090315121500#Alive.report"});
  EXPECT_EQ(ReadTextFile(directory_ + L"Alive.report"), "mine");
  EXPECT_EQ(ReadTextFile(directory_ + L"20090315121500#Alive.report"), "taken");

  clock_.Set(LocalTime(2009, 3, 15, 12, 15, 1));
  DispatchJobs(state_);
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
      DispatchJobs(state_);
      RunJobs(state_);
      EXPECT_TRUE(state_.jobs.empty());
    }
    EXPECT_EQ(DirectoryNames(directory_),
              c.endsAs.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.endsAs});
  }
}

TEST_F(DispatchTest, ReplacesTheWholeQueue) {
  state_.jobs.push_back(std::make_unique<Jobs::ReportJob>());
  DispatchJobs(state_);
  EXPECT_TRUE(state_.jobs.empty());

  state_.jobs.push_back(std::make_unique<Jobs::ReportJob>());
  ASSERT_TRUE(RemoveDirectoryW(directory_.c_str()));
  DispatchJobs(state_);
  EXPECT_TRUE(state_.jobs.empty());
}

TEST_F(DispatchTest, StoppedWorkerRenamesNothing) {
  Drop(L"Alive.report");
  CancellationToken token;
  token.Cancel();
  {
    ScopedCurrentCancellationToken current(&token);
    DispatchJobs(state_);
  }
  EXPECT_TRUE(state_.jobs.empty());
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::wstring>{L"Alive.report"});
}

TEST(JobQueueOrderTest, LargestTimeValueFirstAndEqualValuesInListingOrder) {
  // Enough jobs that an unstable sort would show: Install and Uninstall jobs
  // all have 0, and files written in one second share their stamp.
  const int64_t values[] = {20090315120000, 0, 20090315121500, 0, 20090315120000, 1236000000};
  std::vector<std::unique_ptr<Jobs::ReportJob>> jobs;
  for (int i = 0; i < 60; ++i) {
    auto job = std::make_unique<Jobs::ReportJob>();
    job->timeValue = values[i % std::size(values)];
    job->filePath = std::to_wstring(i);
    jobs.push_back(std::move(job));
  }
  SortJobQueue(jobs);

  std::vector<std::wstring> expected;
  for (int64_t value : {20090315121500LL, 20090315120000LL, 1236000000LL, 0LL}) {
    for (int i = 0; i < 60; ++i) {
      if (values[i % std::size(values)] == value)
        expected.push_back(std::to_wstring(i));
    }
  }
  std::vector<std::wstring> order;
  for (const auto& job : jobs)
    order.push_back(job->filePath);
  EXPECT_EQ(order, expected);
}

} // namespace
