#include "platform/DraftFiles.h"
#include "platform/FileOperations.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace quillmark;

using namespace testing_files;

namespace {

class ReplaceProfileStringTest : public ::testing::Test {
protected:
  void SetUp() override { folder_ = FreshFolder(L"drafts"); }
  std::wstring folder_;
};

TEST_F(ReplaceProfileStringTest, ChangesOneValueAndKeepsTheRest) {
  const std::wstring file = folder_ + L"job.report";
  ASSERT_TRUE(WriteTextFile(file, "[Tal]\r\nInstalled=1\r\n[Pym]\r\nInstalled=1\r\n"));
  EXPECT_TRUE(ReplaceProfileString(file, L"Tal", L"Reported", L"1", NeverCancelled()).ok());
  EXPECT_EQ(GetPrivateProfileIntW(L"Tal", L"Reported", 0, file.c_str()), 1u);
  EXPECT_EQ(GetPrivateProfileIntW(L"Tal", L"Installed", 0, file.c_str()), 1u);
  EXPECT_EQ(GetPrivateProfileIntW(L"Pym", L"Installed", 0, file.c_str()), 1u);
  EXPECT_EQ(DirectoryNames(folder_), std::vector<std::wstring>{L"job.report"});
}

TEST_F(ReplaceProfileStringTest, FailureLeavesTheFileAsItWasAndNoDraft) {
  const std::wstring missing = folder_ + L"missing.report";
  EXPECT_FALSE(ReplaceProfileString(missing, L"Tal", L"Reported", L"1", NeverCancelled()).ok());
  EXPECT_FALSE(FileExists(missing));

  // A folder where the draft would go: the copy cannot be made.
  const std::wstring file = folder_ + L"job.report";
  const std::string content = "[Tal]\r\nInstalled=1\r\n";
  ASSERT_TRUE(WriteTextFile(file, content));
  const std::wstring draft = DraftPath(file);
  ASSERT_TRUE(CreateDirectoryW(draft.c_str(), nullptr));
  EXPECT_FALSE(ReplaceProfileString(file, L"Tal", L"Reported", L"1", NeverCancelled()).ok());
  EXPECT_EQ(ReadTextFile(file), content);
  EXPECT_EQ(DirectoryNames(folder_),
            (std::vector<std::wstring>{L"job.report", draft.substr(folder_.size())}));
}

// The profile functions take no path of 260 characters or more: a file
// whose draft would be that long is left as it was, with no draft beside it.
TEST_F(ReplaceProfileStringTest, DraftTooLongForTheProfileFunctionsChangesNothing) {
  std::wstring deep = folder_;
  while (deep.size() <= MAX_PATH)
    deep += std::wstring(40, L'p') + L"\\";
  ASSERT_TRUE(MakeDirectoryTree(deep).ok());
  const std::wstring files[] = {
      // The file fits, its draft does not.
      folder_ + std::wstring(MAX_PATH - 10 - folder_.size(), L'f'),
      deep + L"job.report",
  };
  const std::string content = "[Tal]\r\nInstalled=1\r\n";
  for (const std::wstring& file : files) {
    SCOPED_TRACE(testing::Message() << file.size() << " characters");
    ASSERT_TRUE(WriteTextFile(L"\\\\?\\" + file, content));
    EXPECT_FALSE(ReplaceProfileString(file, L"Tal", L"Reported", L"1", NeverCancelled()).ok());
    EXPECT_EQ(ReadTextFile(L"\\\\?\\" + file), content);
    const std::wstring folder = file.substr(0, file.rfind(L'\\') + 1);
    for (const std::wstring& name : DirectoryNames(folder))
      EXPECT_FALSE(name.ends_with(kDraftSuffix)) << name;
  }
}

// Stop waits at most for a rename, never for a write on a slow or hung disk:
// a cancel while the draft is written returns at once, and the file is then
// left as it was, with no draft beside it.
TEST_F(ReplaceProfileStringTest, CancelDuringTheWriteDoesNotWaitAndReplacesNothing) {
  const std::wstring file = folder_ + L"job.report";
  const std::string content = "[Tal]\r\nInstalled=1\r\n";
  ASSERT_TRUE(WriteTextFile(file, content));
  CancellationToken cancel;
  HANDLE writing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE hung = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto replaced = std::async(std::launch::async, [&] {
    return ReplaceThroughDraft(
        file,
        [&](const std::wstring& draft) {
          const Status copied = CopyFileContent(file, draft);
          SetEvent(writing);
          WaitForSingleObject(hung, 10000);
          return copied;
        },
        cancel);
  });
  ASSERT_EQ(WaitForSingleObject(writing, 10000), WAIT_OBJECT_0);
  auto cancelled = std::async(std::launch::async, [&] { cancel.Cancel(); });
  EXPECT_EQ(cancelled.wait_for(std::chrono::seconds(2)), std::future_status::ready)
      << "the cancel waited for the write";
  SetEvent(hung);
  EXPECT_EQ(replaced.get().error(), static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_EQ(ReadTextFile(file), content);
  EXPECT_EQ(DirectoryNames(folder_), std::vector<std::wstring>{L"job.report"});
  CloseHandle(writing);
  CloseHandle(hung);
}

// Two workers of one process may write drafts of the same file at once (a
// pass abandoned by Stop and the next worker's pass): each needs its own.
TEST(DraftPathTest, EachThreadWritesItsOwnDraftEndingInTheProcessId) {
  const std::wstring here = DraftPath(L"C:\\jobs\\itemsReportedYet");
  std::wstring there;
  std::thread([&] { there = DraftPath(L"C:\\jobs\\itemsReportedYet"); }).join();
  EXPECT_NE(here, there);
  const std::wstring ending =
      L"." + std::to_wstring(GetCurrentProcessId()) + std::wstring(kDraftSuffix);
  EXPECT_TRUE(here.ends_with(ending)) << here;
  EXPECT_TRUE(there.ends_with(ending)) << there;
}

// A draft of this process is still being written or removed by its writer,
// however old its times (a copy's may be its source's) make it look.
TEST(IsAbandonedDraftTest, OnlyADraftWhoseWriterIsGoneIsAbandoned) {
  const std::wstring folder = FreshFolder(L"abandoned");
  const std::wstring job = folder + L"20090315120000#Install.report";
  std::wstring otherThread;
  std::thread([&] { otherThread = DraftPath(job); }).join();
  const struct {
    const char* name;
    std::wstring path;
    bool abandoned;
  } cases[] = {
      {"this thread's draft", DraftPath(job), false},
      {"another thread's draft", otherThread, false},
      // Process ids are multiples of four: none has this one.
      {"draft of no process", job + L".1.4294967293" + kDraftSuffix, true},
      {"name without a process id", job + kDraftSuffix, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteTextFile(c.path));
    ASSERT_TRUE(SetFileTimes(c.path, LocalTime(2009, 3, 15)));
    EXPECT_EQ(IsAbandonedDraft(folder, c.path.substr(folder.size())), c.abandoned);
  }
}

} // namespace
