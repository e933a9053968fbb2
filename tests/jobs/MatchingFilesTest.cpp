#include "jobs/MatchingFiles.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmark;

using namespace testing_files;

namespace {

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class MatchingFilesTest : public ::testing::Test {
protected:
  void SetUp() override { folder_ = FreshFolder(L"matching"); }
  std::wstring folder_;
};

TEST_F(MatchingFilesTest, KeepsThePlainFilesThePatternMatchesWithoutRegardToCase) {
  for (const wchar_t* name : {L"A.REPORT", L"b.report", L"c.report.tmp", L"e.completed"})
    ASSERT_TRUE(WriteTextFile(folder_ + name));
  ASSERT_TRUE(CreateDirectoryW((folder_ + L"d.report").c_str(), nullptr));

  const struct {
    const wchar_t* pattern;
    std::vector<std::wstring> expected;
  } cases[] = {
      {L"\\.report$", {L"A.REPORT", L"b.report"}},
      {L"", {L"A.REPORT", L"b.report", L"c.report.tmp", L"e.completed"}},
      {L"^b", {L"b.report"}},
      {L"REPORT\\.", {L"c.report.tmp"}},
      {L"{report", {}}, // does not compile: matches nothing
  };
  const std::wstring withoutBackslash = folder_.substr(0, folder_.size() - 1);
  for (const auto& c : cases) {
    for (const std::wstring& directory : {folder_, withoutBackslash}) {
      SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " in " << directory);
      std::vector<std::wstring> names;
      EXPECT_TRUE(ListMatchingFiles(directory, c.pattern, names).ok());
      EXPECT_EQ(Sorted(names), c.expected);
    }
  }
}

TEST_F(MatchingFilesTest, AppendsAfterWhatTheListHeld) {
  ASSERT_TRUE(WriteTextFile(folder_ + L"x.report"));
  std::vector<std::wstring> names{L"earlier"};
  EXPECT_TRUE(ListMatchingFiles(folder_, L"\\.report$", names).ok());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"earlier", L"x.report"}));
}

TEST_F(MatchingFilesTest, EmptyDirectoryGivesZeroAndAddsNothing) {
  std::vector<std::wstring> names{L"earlier"};
  EXPECT_TRUE(ListMatchingFiles(folder_, L"", names).ok());
  EXPECT_EQ(names, std::vector<std::wstring>{L"earlier"});
}

TEST_F(MatchingFilesTest, DirectoryThatCannotBeListedFailsAndLeavesTheList) {
  ASSERT_TRUE(WriteTextFile(folder_ + L"plain.report"));
  for (const std::wstring& directory :
       {folder_ + L"missing\\", folder_ + L"plain.report", std::wstring()}) {
    SCOPED_TRACE(testing::Message() << "directory " << directory);
    std::vector<std::wstring> names{L"earlier"};
    EXPECT_FALSE(ListMatchingFiles(directory, L"", names).ok());
    EXPECT_EQ(names, std::vector<std::wstring>{L"earlier"});
  }
}

TEST_F(MatchingFilesTest, ListsDirectoriesLongerThanTheClassicPathLimit) {
  std::wstring directory = folder_;
  while (directory.size() < 2 * MAX_PATH) {
    directory += std::wstring(40, L'n') + L"\\";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + directory).c_str(), nullptr));
  }
  ASSERT_TRUE(WriteTextFile(L"\\\\?\\" + directory + L"deep.report"));

  for (const std::wstring& given : {directory, directory.substr(0, directory.size() - 1)}) {
    std::vector<std::wstring> names;
    EXPECT_TRUE(ListMatchingFiles(given, L"\\.report$", names).ok());
    EXPECT_EQ(names, std::vector<std::wstring>{L"deep.report"});
  }
}

TEST_F(MatchingFilesTest, DeletesTheMatchingFilesTheChoiceKeepsUntilCancelled) {
  // Sorted as DirectoryNames gives them: upper case first.
  const std::vector<std::wstring> all = {L"B.REPORT", L"a.report", L"c.completed", L"d.report.tmp"};
  const struct {
    const char* name;
    std::function<bool(const std::wstring&)> chosen;
    bool cancelled;
    std::vector<std::wstring> left;
  } cases[] = {
      {"every match", {}, false, {L"c.completed", L"d.report.tmp"}},
      {"the chosen matches",
       [](const std::wstring& name) { return name == L"B.REPORT"; },
       false,
       {L"a.report", L"c.completed", L"d.report.tmp"}},
      {"cancelled", {}, true, all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyDirectory(folder_);
    for (const std::wstring& name : all)
      ASSERT_TRUE(WriteTextFile(folder_ + name));
    CancellationToken cancel;
    if (c.cancelled)
      cancel.Cancel();
    DeleteMatchingFiles(folder_, L"\\.report$", cancel, c.chosen);
    EXPECT_EQ(DirectoryNames(folder_), c.left);
  }
}

} // namespace
