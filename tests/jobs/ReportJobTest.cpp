#include "jobs/ReportJob.h"
#include "jobs/JobFactory.h"
#include "platform/ScopedHandle.h"
#include "support/JobTestContext.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quillmark;

using namespace testing_files;

namespace {

// A job made without a file has none; one whose file name has no "#" takes
// the current time stamp. A plain job is done at once.
TEST(ReportJobTest, PlainJobCarriesItsFilesTimeAndIsDoneAtOnce) {
  JobTestContext ctx;
  Jobs::ReportJob unfiled;
  EXPECT_TRUE(unfiled.file().path().empty());
  EXPECT_TRUE(unfiled.file().completedPath().empty());
  EXPECT_TRUE(unfiled.file().timeStampText().empty());
  Jobs::ReportJob job(ctx.FileOf(L"Sample.report"));
  EXPECT_TRUE(ctx.Run(job).ok());
  EXPECT_EQ(job.timeValue(), 20090315120000);
}

TEST(ReportJobTest, TimeValueIsTheNumberBeforeTheFirstHash) {
  const FixedClock clock(LocalTime(2009, 3, 15, 12, 0, 0));
  const int64_t now = clock.UnixTime();
  const struct {
    const wchar_t* name;
    int64_t expected;
  } cases[] = {
      {L"20090315120000#Alive.report", 20090315120000},
      {L"  +42#Alive.report", 42},
      {L"-5#Alive.report", -5},
      {L"12ab#Alive.report", 12},
      {L"7#8#Alive.report", 7},
      {L"abc#Alive.report", now},
      {L"0#Alive.report", now},
      {L"Alive.report", 20090315120000}, // no "#": the time stamp
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JobTimeOf(c.name, clock), c.expected) << c.name;
    EXPECT_EQ(Jobs::ReportJob(JobFile(L"C:\\", c.name, clock)).timeValue(), c.expected) << c.name;
  }
}

// A job runs as the kind its class is entered under in the factory's table,
// whatever the case of the name it was made for; a plain job, or another
// class that does not name itself, as "ReportJob".
TEST(ReportJobTest, KindNameIsTheNameItsClassIsMadeUnder) {
  for (const wchar_t* kind : {L"Install", L"Uninstall", L"Alive", L"Scan", L"UserProfile"})
    EXPECT_EQ(CreateJob(kind)->GetKindName(), kind);
  EXPECT_EQ(CreateJob(L"uSeRpRoFiLe")->GetKindName(), L"UserProfile");
  EXPECT_EQ(CreateJob(L"Alive2")->GetKindName(), L"ReportJob");
  EXPECT_EQ(Jobs::ReportJob().GetKindName(), L"ReportJob");
  class Unnamed : public Jobs::ReportJob {};
  EXPECT_EQ(Unnamed().GetKindName(), L"ReportJob");
  class Named : public Jobs::ReportJob {
  public:
    Named() : ReportJob({}, "Named") {}
  };
  EXPECT_EQ(Named().GetKindName(), L"Named");
}

class CompleteTest : public ::testing::Test {
protected:
  void SetUp() override { directory_ = FreshJobDirectory(); }
  std::wstring directory_;
  JobTestContext ctx_;
  Jobs::ReportJob job_{ctx_.FileOf(L"20090315120000#Alive.report")};
};

TEST_F(CompleteTest, LeavesOnlyTheCompletedFileWithTheLatestContent) {
  const struct {
    const char* name;
    std::optional<std::string> pending;
    std::optional<std::string> completed;
    std::string after;
  } cases[] = {
      {"pending file alone", "pending", std::nullopt, "pending"},
      {"older completed file", "new", "old", "new"},
      // Another process sharing the job directory completed the same file
      // first: its completed file stays, and with it today's heartbeat.
      {"completed by another process", std::nullopt, "theirs", "theirs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyDirectory(directory_);
    if (c.pending) {
      ASSERT_TRUE(WriteTextFile(job_.file().path(), *c.pending));
    }
    if (c.completed) {
      ASSERT_TRUE(WriteTextFile(job_.file().completedPath(), *c.completed));
    }
    EXPECT_TRUE(job_.Complete().ok());
    EXPECT_EQ(DirectoryNames(directory_),
              std::vector<std::wstring>{L"20090315120000#Alive.completed"});
    EXPECT_EQ(ReadTextFile(job_.file().completedPath()), c.after);
  }
}

TEST_F(CompleteTest, PendingFileIsGoneEvenWhenTheMoveFails) {
  ASSERT_TRUE(WriteTextFile(job_.file().path(), "pending"));
  ASSERT_TRUE(CreateDirectoryW(job_.file().completedPath().c_str(), nullptr));
  EXPECT_TRUE(job_.Complete().ok());
  EXPECT_FALSE(FileExists(job_.file().path()));
}

// A scanner or backup tool holds the pending file open without delete
// sharing: it can be neither renamed nor deleted, and the job would run again.
TEST_F(CompleteTest, FailsWhileThePendingFileCanBeNeitherRenamedNorDeleted) {
  ASSERT_TRUE(WriteTextFile(job_.file().path(), "pending"));
  {
    const ScopedFileHandle held(CreateFileW(job_.file().path().c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    EXPECT_FALSE(job_.Complete().ok());
    EXPECT_EQ(DirectoryNames(directory_),
              std::vector<std::wstring>{L"20090315120000#Alive.report"});
  }
  EXPECT_TRUE(job_.Complete().ok());
  EXPECT_EQ(DirectoryNames(directory_),
            std::vector<std::wstring>{L"20090315120000#Alive.completed"});
  EXPECT_EQ(ReadTextFile(job_.file().completedPath()), "pending");
}

} // namespace
