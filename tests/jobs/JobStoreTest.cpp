/*
 * Tests JobStore's creation of job files, and the JobFile values it derives from a name. Create
 * names a file from the clock time and a kind. When given a writer, Create fills a draft first and
 * then moves it to the final name. When the name is taken or the writer fails, it reports an
 * error, leaves the out-path untouched and leaves no file behind. The directory is made again when
 * missing, including past the classic path limit. FileOf splits a name into a time value, a
 * time-stamp text, the path and the completed path.
 */
#include "jobs/JobStore.h"
#include "jobs/JobFactory.h"
#include "jobs/ReportedIds.h"
#include "platform/DraftFiles.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace quillmark;

using namespace testing_files;

namespace {

class JobStoreTest : public ::testing::Test {
protected:
  void SetUp() override { directory_ = FreshJobDirectory(); }
  // The directory is emptied again afterwards, so no job file leaks into the next test.
  void TearDown() override { FreshJobDirectory(); }

  std::wstring directory_;
  // clock_ is declared before store_, so it is built first. The test shows that store_ reads the
  // clock on each Create: after clock_.Set, the next name uses the new second.
  FixedClock clock_{LocalTime(2009, 3, 15, 12, 0, 0)};
  // store_ works in TestJobDirectory(), the same directory SetUp stores in directory_. Paths are
  // therefore compared against directory_.
  const JobStore store_{TestJobDirectory(), clock_};
};

TEST_F(JobStoreTest, WritesAnEmptyFileNamedByTimeStampAndKind) {
  std::wstring path;
  EXPECT_TRUE(store_.Create(L"Alive", &path).ok());
  // The name is the clock time as yyyymmddhhmmss, then "#", the kind and ".report". The file is
  // created empty.
  EXPECT_EQ(path, directory_ + L"20090315120000#Alive.report");
  EXPECT_EQ(ReadTextFile(path), std::string());

  clock_.Set(LocalTime(2009, 3, 15, 12, 0, 1));
  EXPECT_TRUE(store_.Create(L"UserProfile").ok());
  EXPECT_EQ(DirectoryNames(directory_), (std::vector<std::wstring>{
                                            L"20090315120000#Alive.report",
                                            L"20090315120001#UserProfile.report",
                                        }));
}

TEST_F(JobStoreTest, SecondJobOfAKindInTheSameSecondLeavesTheFirstAlone) {
  std::wstring first;
  ASSERT_TRUE(store_.Create(L"Install", &first).ok());
  ASSERT_TRUE(WriteTextFile(first, "[PymInstall]\r\nInstalled=1\r\n"));

  std::wstring second = L"untouched";
  // Names have a resolution of one second, so a second job of the same kind in the same second
  // collides. It fails with ERROR_FILE_EXISTS instead of overwriting the first file's content.
  EXPECT_EQ(store_.Create(L"Install", &second).error(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(second, L"untouched");
  EXPECT_EQ(ReadTextFile(first), "[PymInstall]\r\nInstalled=1\r\n");
}

TEST_F(JobStoreTest, DeletedJobDirectoryIsMadeAgain) {
  ASSERT_TRUE(RemoveDirectoryW(directory_.c_str()));
  EXPECT_TRUE(store_.Create(L"Alive").ok());
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::wstring>{L"20090315120000#Alive.report"});

  EmptyDirectory(directory_);
  ASSERT_TRUE(RemoveDirectoryW(directory_.c_str()));
  // The overload with a writer also makes the missing directory again before it writes the draft.
  EXPECT_TRUE(store_.Create(L"Scan", [](const std::wstring&) { return Status(); }).ok());
  EXPECT_EQ(DirectoryNames(directory_), std::vector<std::wstring>{L"20090315120000#Scan.report"});
}

// A job directory deep enough that its paths pass the classic limit of 260:
// made again after it was deleted (all its missing levels, each named in
// full), written with and without content, completed, and the scan counter
// replaced and read there.
TEST_F(JobStoreTest, JobStoreWorksInADirectoryPastTheClassicPathLimit) {
  std::wstring deep = FreshFolder(L"long jobs");
  // Seven levels of 40 characters plus a backslash add 287 characters to the base folder, so the
  // full job path exceeds 300.
  for (wchar_t level = L'a'; level <= L'g'; ++level)
    deep += std::wstring(40, level) + L"\\";
  const std::wstring jobs = deep + L"ReportJobs\\";
  ASSERT_GT(jobs.size(), 300u);
  const JobStore store(jobs, clock_);

  std::wstring alive;
  EXPECT_TRUE(store.Create(L"Alive", &alive).ok());
  EXPECT_EQ(alive, jobs + L"20090315120000#Alive.report");
  std::wstring written;
  EXPECT_TRUE(store
                  .Create(
                      L"Scan",
                      [](const std::wstring& draft) {
                        // The writer receives the draft path without the long-path prefix, so it
                        // adds "\\?\" itself to write there.
                        return WriteTextFile(L"\\\\?\\" + draft, "<ROOT/>") ? Status()
                                                                            : Status::LastError();
                      },
                      &written)
                  .ok());
  EXPECT_EQ(store.Create(L"Alive").error(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // Only the job directory is left under the deep folder, so no draft or stray level was made
  // beside it.
  EXPECT_EQ(DirectoryNames(deep), std::vector<std::wstring>{L"ReportJobs"});
  EXPECT_EQ(ReadTextFile(L"\\\\?\\" + written), "<ROOT/>");

  // Complete renames each report to its ".completed" name, which is shown in the final listing.
  EXPECT_TRUE(Jobs::ReportJob(store.FileOf(L"20090315120000#Scan.report")).Complete().ok());
  EXPECT_TRUE(Jobs::ReportJob(store.FileOf(L"20090315120000#Alive.report")).Complete().ok());

  const std::wstring counter = jobs + L"itemsReportedYet";
  EXPECT_TRUE(WriteReportedIds(counter, {3, 7}).ok());
  std::vector<int32_t> ids;
  EXPECT_EQ(ReadReportedIds(counter, ids), CounterFileRead::Read);
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 7}));

  EXPECT_EQ(DirectoryNames(jobs), (std::vector<std::wstring>{
                                      L"20090315120000#Alive.completed",
                                      L"20090315120000#Scan.completed",
                                      L"itemsReportedYet",
                                  }));
  // The content written through the draft survives both the move to the final name and the
  // completion.
  EXPECT_EQ(ReadTextFile(L"\\\\?\\" + jobs + L"20090315120000#Scan.completed"), "<ROOT/>");
}

TEST_F(JobStoreTest, BlockedJobDirectoryGivesAnErrorAndCreatesNothing) {
  ASSERT_TRUE(BlockJobDirectory());
  std::wstring path = L"untouched";
  EXPECT_FALSE(store_.Create(L"Alive", &path).ok());
  EXPECT_FALSE(store_
                   .Create(
                       L"Install", [](const std::wstring&) { return Status(); }, &path)
                   .ok());
  // Neither form of Create writes the out-path when the directory cannot be used.
  EXPECT_EQ(path, L"untouched");
}

TEST_F(JobStoreTest, ContentIsWrittenUnderADraftNameAndAppearsWhole) {
  const std::wstring target = directory_ + L"20090315120000#Install.report";
  std::wstring draft;
  std::wstring path;
  EXPECT_TRUE(store_
                  .Create(
                      L"Install",
                      [&](const std::wstring& written) -> Status {
                        draft = written;
                        // Nothing a dispatch would take up exists before the content is complete.
                        EXPECT_FALSE(FileExists(target));
                        return WriteTextFile(written, "[Tal]\r\nInstalled=1\r\n")
                                   ? Status()
                                   : Status::LastError();
                      },
                      &path)
                  .ok());
  // The writer gets DraftPath of the final name. Afterwards only the final name is listed, so the
  // draft was moved and not copied.
  EXPECT_EQ(draft, DraftPath(target));
  EXPECT_EQ(path, target);
  EXPECT_EQ(ReadTextFile(target), "[Tal]\r\nInstalled=1\r\n");
  EXPECT_EQ(DirectoryNames(directory_),
            std::vector<std::wstring>{L"20090315120000#Install.report"});
}

TEST_F(JobStoreTest, FailedContentOrTakenNameLeavesNoFileBehind) {
  std::wstring path = L"untouched";
  // The writer's error is returned as it is, the out-path is kept, and the draft it might have
  // made is gone.
  EXPECT_EQ(
      store_
          .Create(
              L"Install", [](const std::wstring&) { return Status(ERROR_WRITE_FAULT); }, &path)
          .error(),
      static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_EQ(path, L"untouched");
  EXPECT_TRUE(DirectoryNames(directory_).empty());

  const std::wstring first = directory_ + L"20090315120000#Install.report";
  ASSERT_TRUE(WriteTextFile(first, "[Pym]\r\nInstalled=1\r\n"));
  // The writer succeeds here, but the final name is taken by an existing file. Create fails with
  // ERROR_FILE_EXISTS, keeps the older content and removes the new draft.
  EXPECT_EQ(store_
                .Create(
                    L"Install",
                    [](const std::wstring& draft) {
                      return WriteTextFile(draft, "x") ? Status() : Status::LastError();
                    },
                    &path)
                .error(),
            static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(path, L"untouched");
  EXPECT_EQ(ReadTextFile(first), "[Pym]\r\nInstalled=1\r\n");
  EXPECT_EQ(DirectoryNames(directory_),
            std::vector<std::wstring>{L"20090315120000#Install.report"});
}

TEST_F(JobStoreTest, JobFileTakesItsFourValuesFromTheName) {
  // The clock's UnixTime is the fallback timeValue when the part before the last "#" is not a
  // usable number.
  const int64_t now = clock_.UnixTime();
  const struct {
    const wchar_t* name;
    int64_t timeValue;
    const wchar_t* timeStampText;
    const wchar_t* completedName;
  } cases[] = {
      {L"20090315120000#Alive.report", 20090315120000, L"2009031512000",
       L"20090315120000#Alive.completed"},
      {L"20090315120000#ALIVE.REPORT", 20090315120000, L"2009031512000",
       L"20090315120000#ALIVE.completed"},
      {L"abc#Alive.report", now, L"ab", L"abc#Alive.completed"},
      {L"0#Scan.report", now, L"", L"0#Scan.completed"},
      {L"#Scan.report", now, L"", L"#Scan.completed"},
      {L"a#b#Alive.report", now, L"a#", L"a#b#Alive.completed"},
      {L"x.y#Scan.report", now, L"x.", L"x.y#Scan.completed"},
      {L"##Alive.report", now, L"", L"##Alive.completed"},
      {L"###Alive.report", now, L"#", L"###Alive.completed"},
      {L"20090315120000#Привет.report", 20090315120000, L"2009031512000",
       L"20090315120000#Привет.completed"},
      {L"-20090315120000#Alive.report", -20090315120000, L"-2009031512000",
       L"-20090315120000#Alive.completed"},
      // Too many digits for 64 bits: the largest value, not a wrapped one.
      {L"99999999999999999999999#Alive.report", INT64_MAX, L"9999999999999999999999",
       L"99999999999999999999999#Alive.completed"},
      // No "#": the current time.
      {L"Alive.report", 20090315120000, L"", L"Alive.completed"},
      {L".report", 20090315120000, L"", L".completed"},
  };
  // timeValue parses the text before the last "#" as a signed number and saturates at INT64_MAX.
  // Text that is not a number, or that reads as 0, gives the clock's UnixTime. A name with no "#"
  // gives the clock time as yyyymmddhhmmss digits, 20090315120000. timeStampText is that same text
  // minus its last character: "a#b#Alive" gives "a#", "##Alive" gives "". completedPath swaps the
  // last extension, in any case, for ".completed".
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "name " << c.name);
    const JobFile file = store_.FileOf(c.name);
    EXPECT_EQ(file.timeValue(), c.timeValue);
    EXPECT_EQ(file.timeStampText(), c.timeStampText);
    EXPECT_EQ(file.path(), directory_ + c.name);
    EXPECT_EQ(file.completedPath(), directory_ + c.completedName);
  }
}

TEST_F(JobStoreTest, JobQueuesByItsOwnTimeRuleInTheGivenDirectory) {
  // The job created for "Install" reports a time value of 0 of its own, while its file keeps the
  // value parsed from the name. Its paths are in the store's directory.
  const std::unique_ptr<Jobs::ReportJob> job = CreateJob(
      L"Install", JobStore(L"D:\\Other\\", clock_).FileOf(L"20090301000000#Install.report"));
  EXPECT_EQ(job->timeValue(), 0);
  EXPECT_EQ(job->file().timeValue(), 20090301000000);
  EXPECT_EQ(job->file().timeStampText(), L"2009030100000");
  EXPECT_EQ(job->file().path(), L"D:\\Other\\20090301000000#Install.report");
  EXPECT_EQ(job->file().completedPath(), L"D:\\Other\\20090301000000#Install.completed");
}

// Both kinds of slash end the directory part. A dot inside the directory part does not count as an
// extension. A trailing separator or an empty path gives an empty stem.
TEST(FileStemTest, IsTheNameWithoutDirectoryAndLastExtension) {
  const struct {
    const wchar_t* path;
    const wchar_t* stem;
  } cases[] = {
      {L"D:\\Temp\\x.y#Scan.report", L"x.y#Scan"},
      {L"20090315120000#Alive.report", L"20090315120000#Alive"},
      {L"C:/Temp/Scan.report", L"Scan"},
      {L"D:\\dir.d\\name", L"name"},
      {L"a.b.c", L"a.b"},
      {L".report", L""},
      {L"D:\\Temp\\", L""},
      {L"", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetFileStem(c.path), c.stem) << "path " << c.path;
}

} // namespace
