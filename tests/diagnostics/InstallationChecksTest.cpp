/*
 * Checks the installation checks against a fixed clock, so every age is predictable. One test
 * reads ages from the stamps at the start of job names. The folder tests start from a fresh job
 * directory, write files by name, then call a check on a JobStore and compare the level, found and
 * advice of its CheckResult. The checks cover the queue, the last delivery, the state files'
 * encodings, the scan result's size limit and the job directory probe.
 */
#include "diagnostics/InstallationChecks.h"
#include "jobs/ScanResult.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillmark;

using namespace testing_files;

namespace {

// Every stamp below is aged against this moment; for example a name stamped 20090315115930 is 30
// seconds old.
const FixedClock kClock(LocalTime(2009, 3, 15, 12, 0, 0));

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// Only the first 14 digits count as a stamp, so Install.report and a 10-digit stamp give no age.
// AgeText names the age in its largest whole unit: 900 s is 15 min, 43200 s is 12 h and 432000 s
// is 5 days, while -60 s is in the future.
TEST(InstallationChecksTest, AgesComeFromTheStampAtTheStartOfTheName) {
  const struct {
    const wchar_t* name;
    std::optional<int64_t> age;
    const wchar_t* text;
  } cases[] = {
      {L"20090315115930#Alive.report", 30, L"30 s"},
      {L"20090315114500#Alive.report", 900, L"15 min"},
      {L"20090315000000#Scan.completed", 12 * 3600, L"12 h"},
      {L"20090310120000#Alive.report", 5 * 86400, L"5 days"},
      {L"20090315120100#Alive.report", -60, L"in the future"},
      {L"Install.report", std::nullopt, nullptr},
      {L"2009031512#Alive.report", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<int64_t> age = StampAgeSeconds(c.name, kClock);
    EXPECT_EQ(age, c.age) << c.name;
    // Rows with no expected age only prove the name is rejected, so AgeText is compared only where
    // an age was read and a text is given.
    if (age && c.text) {
      EXPECT_EQ(AgeText(*age), c.text) << c.name;
    }
  }
}

// The files Write puts in directory_ are the ones the checks on store_ are expected to find.
class InstallationChecksFolderTest : public ::testing::Test {
protected:
  void SetUp() override { directory_ = FreshJobDirectory(); }

  // Content defaults to empty because most checks go by the name alone; an ASSERT failing here
  // leaves only this helper, and the test goes on.
  void Write(const std::wstring& name, const std::string& content = {}) {
    ASSERT_TRUE(WriteTextFile(directory_ + name, content));
  }

  std::wstring directory_;
  // Built with kClock so pending ages and clean-up dues are measured from the same moment as the
  // stamps.
  JobStore store_{TestJobDirectory(), kClock};
};

// Two reports are pending, and the oldest, Alive, is 2 days old, which warns. The draft and
// notes.txt are named, but itemsReportedYet and userProfileSave are known state files, so they are
// not listed as strangers.
TEST_F(InstallationChecksFolderTest, TheQueueTellsPendingKindsTheOldestAndWhatElseLiesThere) {
  Write(L"20090313120000#Alive.report");
  Write(L"20090315115000#Scan.report");
  Write(L"20090315100000#Alive.completed");
  Write(L"20090314100000#Scan.completed"); // yesterday's: the next clean-up takes it
  Write(L"20090315100000#Install.report.4294967293.partial");
  Write(L"notes.txt");
  Write(L"itemsReportedYet");
  Write(L"userProfileSave");

  const CheckResult queue = CheckQueue(store_);
  EXPECT_EQ(queue.name, L"queue");
  EXPECT_EQ(queue.level, CheckLevel::Warn);
  for (const wchar_t* part :
       {L"2 pending (Alive 1, Scan 1), the oldest 2 days old", L"2 completed, 1 due for clean-up",
        L"drafts of ended writers: 20090315100000#Install.report.4294967293.partial",
        L"not jobs: notes.txt"})
    EXPECT_TRUE(Contains(queue.found, part)) << queue.found;
  EXPECT_FALSE(Contains(queue.found, L"itemsReportedYet")) << queue.found;
  EXPECT_FALSE(queue.advice.empty());

  // A week and more is no longer a delay.
  Write(L"20090301120000#Scan.report");
  // The new report is 14 days old, becomes the oldest pending, and turns the level from Warn to
  // Fail.
  EXPECT_EQ(CheckQueue(store_).level, CheckLevel::Fail);
}

TEST_F(InstallationChecksFolderTest, AQuietQueueIsOkAndTheLastDeliveryIsTheNewestOfEachKind) {
  Write(L"20090315110000#Alive.completed");
  Write(L"20090314110000#Alive.completed");
  Write(L"20090313120000#Scan.completed");
  const CheckResult queue = CheckQueue(store_);
  EXPECT_EQ(queue.level, CheckLevel::Ok) << queue.found;
  EXPECT_TRUE(Contains(queue.found, L"0 pending")) << queue.found;

  // Only the newest completed job of each kind counts: the Alive from the 15th is 60 min old and
  // wins over the 14th's.
  const CheckResult last = CheckLastDelivery(store_);
  EXPECT_EQ(last.level, CheckLevel::Ok) << last.found;
  EXPECT_EQ(last.found, L"Alive 60 min ago, Scan 2 days ago");

  // The folder is started afresh, so nothing has been delivered and the check warns; a lone
  // delivery about 10 days old still only warns.
  FreshJobDirectory();
  EXPECT_EQ(CheckLastDelivery(store_).level, CheckLevel::Warn);
  Write(L"20090305110000#Alive.completed");
  EXPECT_EQ(CheckLastDelivery(store_).level, CheckLevel::Warn);
}

TEST_F(InstallationChecksFolderTest, StateFilesAreReadAndTheirEncodingNamed) {
  EXPECT_EQ(CheckStateFiles(store_).found,
            L"counter file not written yet; profile save file not written yet");
  // The counter file starts with the UTF-8 byte order mark, and its two lines give 2 IDs.
  Write(L"itemsReportedYet", "\xEF\xBB\xBF"
                             "3\r\n7\r\n");
  // The length form of std::string keeps the embedded NUL, which a plain literal would cut off.
  Write(L"userProfileSave", std::string("\xFF\xFE[\0", 4));
  const CheckResult state = CheckStateFiles(store_);
  EXPECT_EQ(state.level, CheckLevel::Ok);
  EXPECT_EQ(state.found, L"counter file UTF-8, 2 IDs; profile save file UTF-16LE");
  Write(L"userProfileSave", "[Profile]\r\n");
  EXPECT_TRUE(Contains(CheckStateFiles(store_).found, L"profile save file ANSI"));
}

// The expected text fixes kMaxScanResultBytes at 8388608; a file of exactly that size is still
// read, and one byte more fails.
TEST_F(InstallationChecksFolderTest, AScanResultTooLargeToReadIsNamedWithItsSizeAndTheLimit) {
  const std::wstring module = FreshFolder(L"checks-module");
  const std::wstring path = module + L"ScanResult.xml";
  ASSERT_TRUE(WriteTextFile(path, "<Msg><Type><Src><Item ID=\"9\"/></Src></Type></Msg>"));
  ASSERT_TRUE(ResizeFile(path, kMaxScanResultBytes));
  const CheckResult atLimit = CheckScanResult(module, store_);
  EXPECT_EQ(atLimit.level, CheckLevel::Ok) << atLimit.found;
  // The folder has no counter file, so the one finding counts as not yet reported.
  EXPECT_EQ(atLimit.found, path + L": 1 findings, 1 not yet reported");

  ASSERT_TRUE(ResizeFile(path, kMaxScanResultBytes + 1));
  const CheckResult tooLarge = CheckScanResult(module, store_);
  EXPECT_EQ(tooLarge.level, CheckLevel::Fail);
  EXPECT_EQ(tooLarge.found,
            path + L" is larger than the component reads (8388609 bytes, limit 8388608)");
  EXPECT_TRUE(Contains(tooLarge.advice, L"not reported until it is smaller")) << tooLarge.advice;
}

// The probe leaves the directory empty. A missing directory only warns, while a file standing in
// the directory's place fails.
TEST_F(InstallationChecksFolderTest, TheJobDirectoryTakesAProbeAndLeavesNothing) {
  const CheckResult ok = CheckJobDirectory(store_);
  EXPECT_EQ(ok.level, CheckLevel::Ok) << ok.found;
  EXPECT_TRUE(DirectoryNames(directory_).empty());

  EmptyDirectory(directory_);
  ASSERT_TRUE(RemoveDirectoryW(directory_.c_str()));
  EXPECT_EQ(CheckJobDirectory(store_).level, CheckLevel::Warn);
  ASSERT_TRUE(WriteTextFile(JobDirectoryAsFile()));
  EXPECT_EQ(CheckJobDirectory(store_).level, CheckLevel::Fail);
  DeleteFileW(JobDirectoryAsFile().c_str());
}

} // namespace
