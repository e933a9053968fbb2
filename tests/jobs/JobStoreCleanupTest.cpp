/*
 * Tests how a JobStore prunes a job directory. One pass deletes this year's completed files whose
 * day of the month is yesterday's; the other removes numbered draft files whose writing process
 * has ended. Each test starts from the same fixed set of file names and compares the directory
 * listing afterwards. A FixedClock sets "today" for the date rule. Suspended child processes give
 * process ids known to be alive or ended. A cancelled token is shown to stop both passes before
 * they delete anything.
 */
#include "jobs/JobStore.h"
#include "platform/DraftFiles.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace quillmark;

using namespace testing_files;

namespace {

// The listing is compared with this vector directly, so it must stay in the order DirectoryNames
// returns. It mixes completed files from two years with a report, two numbered drafts and two
// other names.
const std::vector<std::wstring> kFiles = {
    L"20080314120000#Alive.completed",      L"20090101080000#Scan.completed",
    L"20090114120000#Scan.completed",       L"20090314093000#Alive.COMPLETED",
    L"20090314093000#Install.report",       L"20090315080000#Alive.completed",
    L"20091201000000#Alive.completed",      L"20091201000000#Install.report.4294967293.partial",
    L"itemsReportedYet.4294967293.partial", L"userProfileSave",
};

// SetUp runs once before each test. The date test calls it again for each case, so every case
// starts from all of kFiles.
class JobStoreCleanupTest : public ::testing::Test {
protected:
  void SetUp() override {
    directory_ = FreshJobDirectory();
    for (const std::wstring& name : kFiles)
      ASSERT_TRUE(WriteTextFile(directory_ + name));
  }
  std::wstring directory_;
};

// Returns names in its original order, without any entry that equals one in removed. Names in
// removed that are absent are ignored.
std::vector<std::wstring> Without(std::vector<std::wstring> names,
                                  const std::vector<std::wstring>& removed) {
  std::erase_if(names, [&](const std::wstring& name) {
    return std::find(removed.begin(), removed.end(), name) != removed.end();
  });
  return names;
}

// Only files of the current year ending in ".completed", in any case, go, and only those whose day
// of the month is yesterday's. On 15 March yesterday is day 14, so 20090114 and 20090314 match,
// while 20080314 (last year) and the day-14 ".report" stay. On 2 December the day-1 files of 2009
// go. On 1 March (yesterday 28 February) and on 14 March no file has day 28 or day 13.
TEST_F(JobStoreCleanupTest, DeletesThisYearsCompletedFilesOfYesterdaysDayNumber) {
  const struct {
    SYSTEMTIME today;
    std::vector<std::wstring> deleted;
  } cases[] = {
      {LocalTime(2009, 3, 15),
       {L"20090114120000#Scan.completed", L"20090314093000#Alive.COMPLETED"}},
      {LocalTime(2009, 12, 2),
       {L"20090101080000#Scan.completed", L"20091201000000#Alive.completed"}},
      {LocalTime(2009, 3, 1), {}},
      {LocalTime(2009, 3, 14), {}},
  };
  for (const auto& c : cases) {
    // The trace names the case in failure output, because the loop runs every case inside one
    // test.
    SCOPED_TRACE(testing::Message() << "day " << c.today.wDay << "." << c.today.wMonth);
    SetUp();
    const FixedClock clock(c.today);
    JobStore(directory_, clock).CleanUpCompleted(NeverCancelled());
    // The expected listing comes from kFiles, so any file deleted by mistake shows up as a missing
    // name.
    EXPECT_EQ(DirectoryNames(directory_), Without(kFiles, c.deleted));
  }
}

// The token is cancelled before either call, so neither pass may remove a file, including the
// drafts the other test sees removed.
TEST_F(JobStoreCleanupTest, StoppedWorkerDeletesNothing) {
  const FixedClock clock(LocalTime(2009, 3, 15));
  const JobStore store(directory_, clock);
  CancellationToken token;
  token.Cancel();
  store.CleanUpCompleted(token);
  store.RemoveAbandonedDrafts(token);
  EXPECT_EQ(DirectoryNames(directory_), kFiles);
}

// A child process, suspended until it is ended; its id names drafts.
class ChildProcess {
public:
  ChildProcess() {
    std::wstring command = L"cmd.exe /c exit 0";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // If creation fails, id_ stays 0, which the test checks for. The thread handle is closed
    // because only the process handle is needed.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                       CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
      process_.reset(info.hProcess);
      CloseHandle(info.hThread);
      id_ = info.dwProcessId;
    }
  }
  ~ChildProcess() { End(); }
  // Waiting after TerminateProcess makes sure the process has ended before the clean-up looks for
  // it. The handle stays open until destruction, so the system does not hand the same id to a new
  // process during the test.
  void End() {
    if (process_ && TerminateProcess(process_.get(), 0))
      WaitForSingleObject(process_.get(), INFINITE);
  }
  std::wstring Id() const { return std::to_wstring(id_); }

private:
  ScopedKernelHandle process_;
  DWORD id_ = 0;
};

// A draft is removed only when its name carries the id of a process that no longer runs.
TEST_F(JobStoreCleanupTest, RemovesOnlyTheDraftsOfProcessesThatEnded) {
  ChildProcess running;
  ChildProcess ended;
  ASSERT_NE(running.Id(), L"0");
  ASSERT_NE(ended.Id(), L"0");
  ended.End();
  const std::wstring own = std::to_wstring(GetCurrentProcessId());
  // These survive: drafts of this test process and of the running child, a draft with no number,
  // one with a non-numeric number, and one whose number is too large for a 32-bit process id.
  const std::vector<std::wstring> kept = {
      L"20091201000001#Alive.report." + own + L".partial",
      L"20091201000002#Alive.report." + running.Id() + L".partial",
      L"20091201000003#Alive.report.partial",
      L"20091201000004#Alive.report.x1.partial",
      L"20091201000005#Alive.report.99999999999.partial",
  };
  // Both the report draft and the counter draft named with the ended child's id must go.
  const std::vector<std::wstring> removed = {
      L"20091201000006#Alive.report." + ended.Id() + L".partial",
      L"itemsReportedYet." + ended.Id() + L".partial",
  };
  for (const auto* names : {&kept, &removed})
    for (const std::wstring& name : *names)
      ASSERT_TRUE(WriteTextFile(directory_ + name));

  JobStore(directory_, SystemClock()).RemoveAbandonedDrafts(NeverCancelled());
  // The two fixture drafts named with 4294967293 are expected gone too. The result is sorted
  // because the kept names were appended after the other names.
  std::vector<std::wstring> expected =
      Without(kFiles, {L"20091201000000#Install.report.4294967293.partial",
                       L"itemsReportedYet.4294967293.partial"});
  expected.insert(expected.end(), kept.begin(), kept.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryNames(directory_), expected);
}

// A clean-up runs while a job file is being marked. Its draft, a copy of a
// file years old, must not pass for one whose writer ended: the mark would
// then go into a new, empty draft that replaces the job file, and the
// products not yet reported would be lost.
TEST_F(JobStoreCleanupTest, ADraftBeingWrittenOutlivesACleanUp) {
  const std::wstring job = directory_ + L"20090314093000#Install.report";
  ASSERT_TRUE(WriteTextFile(job, "[Tal]\r\nInstalled=1\r\n[Pym]\r\nInstalled=1\r\n"));
  // The job file is back-dated, so the draft copied from it carries an old time. This checks that
  // the draft is not judged by age alone.
  ASSERT_TRUE(SetFileTimes(job, LocalTime(2009, 3, 14)));
  const Status marked = ReplaceProfile(
      job,
      [&](const std::wstring& draft) {
        // The clean-up runs while the draft exists and before the mark is written into it.
        JobStore(directory_, SystemClock()).RemoveAbandonedDrafts(NeverCancelled());
        return WritePrivateProfileStringW(L"Tal", L"Reported", L"1", draft.c_str())
                   ? Status()
                   : Status::LastError();
      },
      NeverCancelled());
  EXPECT_TRUE(marked.ok());
  // All three values must be in the job file. Two come from the copied content and one from the
  // mark written into the draft, so the draft survived and replaced the job file.
  const std::pair<const wchar_t*, const wchar_t*> values[] = {
      {L"Tal", L"Installed"}, {L"Tal", L"Reported"}, {L"Pym", L"Installed"}};
  for (const auto& [section, key] : values)
    EXPECT_EQ(GetPrivateProfileIntW(section, key, 0, job.c_str()), 1u)
        << testing::PrintToString(std::wstring(section)) << " "
        << testing::PrintToString(std::wstring(key));
  // No draft of the replacement is left, and the fixture's two numbered drafts were cleaned up
  // during the write.
  EXPECT_EQ(DirectoryNames(directory_),
            Without(kFiles, {L"20091201000000#Install.report.4294967293.partial",
                             L"itemsReportedYet.4294967293.partial"}));
}

} // namespace
