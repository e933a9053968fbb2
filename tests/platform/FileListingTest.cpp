#include "platform/FileListing.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmark;

using namespace testing_files;

namespace {

using Names = std::vector<std::wstring>;

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

bool KeepAll(const wchar_t*) {
  return true;
}

class FileListingTest : public ::testing::Test {
protected:
  void SetUp() override { folder_ = FreshFolder(L"listing"); }
  std::wstring folder_;
};

TEST_F(FileListingTest, KeepsThePlainFilesTheFilterAcceptsAndAsksOnlyAboutThose) {
  for (const wchar_t* name : {L"A.REPORT", L"b.report", L"c.report.tmp", L"e.completed"})
    ASSERT_TRUE(WriteTextFile(folder_ + name));
  ASSERT_TRUE(CreateDirectoryW((folder_ + L"d.report").c_str(), nullptr));
  const Names plain = {L"A.REPORT", L"b.report", L"c.report.tmp", L"e.completed"};

  const struct {
    const char* name;
    std::function<bool(const wchar_t*)> keep;
    Names expected;
  } cases[] = {
      {"all", KeepAll, plain},
      {"none", [](const wchar_t*) { return false; }, {}},
      {"ending in .report, case kept",
       [](const wchar_t* name) { return std::wstring(name).ends_with(L".report"); },
       {L"b.report"}},
  };
  const std::wstring withoutBackslash = folder_.substr(0, folder_.size() - 1);
  for (const auto& c : cases) {
    for (const std::wstring& directory : {folder_, withoutBackslash, withoutBackslash + L"/"}) {
      SCOPED_TRACE(testing::Message() << c.name << " in " << directory);
      Names asked;
      Names names;
      EXPECT_TRUE(ListFiles(
                      directory,
                      [&](const wchar_t* name) {
                        asked.push_back(name);
                        return c.keep(name);
                      },
                      names)
                      .ok());
      EXPECT_EQ(Sorted(names), c.expected);
      EXPECT_EQ(Sorted(asked), plain);
    }
  }
}

TEST_F(FileListingTest, AppendsAfterWhatTheListHeldAndAnEmptyDirectoryAddsNothing) {
  Names names{L"earlier"};
  EXPECT_TRUE(ListFiles(folder_, KeepAll, names).ok());
  EXPECT_EQ(names, Names{L"earlier"});

  ASSERT_TRUE(WriteTextFile(folder_ + L"x.report"));
  EXPECT_TRUE(ListFiles(folder_, KeepAll, names).ok());
  EXPECT_EQ(names, (Names{L"earlier", L"x.report"}));
}

TEST_F(FileListingTest, DirectoryThatCannotBeListedFailsAndLeavesTheList) {
  ASSERT_TRUE(WriteTextFile(folder_ + L"plain.report"));
  for (const std::wstring& directory :
       {folder_ + L"missing\\", folder_ + L"plain.report", std::wstring()}) {
    SCOPED_TRACE(testing::Message() << "directory " << directory);
    bool asked = false;
    Names names{L"earlier"};
    EXPECT_FALSE(ListFiles(
                     directory,
                     [&](const wchar_t*) {
                       asked = true;
                       return true;
                     },
                     names)
                     .ok());
    EXPECT_EQ(names, Names{L"earlier"});
    EXPECT_FALSE(asked);
  }
}

TEST_F(FileListingTest, ListsDirectoriesLongerThanTheClassicPathLimit) {
  std::wstring directory = folder_;
  while (directory.size() < 2 * MAX_PATH) {
    directory += std::wstring(40, L'n') + L"\\";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + directory).c_str(), nullptr));
  }
  ASSERT_TRUE(WriteTextFile(L"\\\\?\\" + directory + L"deep.report"));

  for (const std::wstring& given : {directory, directory.substr(0, directory.size() - 1)}) {
    Names names;
    EXPECT_TRUE(ListFiles(given, KeepAll, names).ok());
    EXPECT_EQ(names, Names{L"deep.report"});
  }
}

} // namespace
