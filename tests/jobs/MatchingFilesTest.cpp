/*
 * Tests listing and deleting the plain files of one directory whose names match a regular
 * expression. ListMatchingFiles appends matches to the caller's vector and ignores case. It skips
 * folders, and it accepts the directory with or without a trailing backslash, also past the
 * classic path limit. It fails, leaving the vector as it was, when the path cannot be listed.
 * DeleteMatchingFiles deletes the matches that an optional predicate accepts, unless the token is
 * already cancelled.
 */
#include "jobs/MatchingFiles.h"
#include "support/ListingFixture.h"

#include <gtest/gtest.h>

using namespace quillmark;

using namespace testing_files;

namespace {

class MatchingFilesTest : public ListingFixture {};

TEST_F(MatchingFilesTest, KeepsThePlainFilesThePatternMatchesWithoutRegardToCase) {
  ASSERT_NO_FATAL_FAILURE(WritePlainFilesBesideAFolder());

  // The pattern is searched for anywhere in a name and not matched whole: "REPORT\." finds
  // "c.report.tmp" despite the case. An empty pattern lists every plain file. A pattern that fails
  // to compile still succeeds but matches nothing.
  const struct {
    const wchar_t* pattern;
    std::vector<std::wstring> expected;
  } cases[] = {
      {L"\\.report$", {L"A.REPORT", L"b.report"}}, {L"", kPlainFiles}, {L"^b", {L"b.report"}},
      {L"REPORT\\.", {L"c.report.tmp"}},           {L"{report", {}}, // does not compile: matches
                                                                     // nothing
  };
  for (const auto& c : cases) {
    // Each pattern is tried with and without the trailing backslash, so both spellings of the
    // folder give the same names.
    for (const std::wstring& directory : {folder_, FolderWithoutBackslash()}) {
      SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " in " << directory);
      std::vector<std::wstring> names;
      EXPECT_TRUE(ListMatchingFiles(directory, c.pattern, names).ok());
      EXPECT_EQ(Sorted(names), c.expected);
    }
  }
}

// Matches are added after the existing entries. The vector is not cleared first.
TEST_F(MatchingFilesTest, AppendsAfterWhatTheListHeld) {
  ASSERT_TRUE(WriteTextFile(folder_ + L"x.report"));
  std::vector<std::wstring> names{L"earlier"};
  EXPECT_TRUE(ListMatchingFiles(folder_, L"\\.report$", names).ok());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"earlier", L"x.report"}));
}

// Success with no entries added is distinct from failure, which the next test covers.
TEST_F(MatchingFilesTest, EmptyDirectoryGivesZeroAndAddsNothing) {
  std::vector<std::wstring> names{L"earlier"};
  EXPECT_TRUE(ListMatchingFiles(folder_, L"", names).ok());
  EXPECT_EQ(names, std::vector<std::wstring>{L"earlier"});
}

TEST_F(MatchingFilesTest, DirectoryThatCannotBeListedFailsAndLeavesTheList) {
  ASSERT_TRUE(WriteTextFile(folder_ + L"plain.report"));
  // A missing directory, a path to a file and an empty path all fail, and the list keeps its
  // earlier entry.
  for (const std::wstring& directory :
       {folder_ + L"missing\\", folder_ + L"plain.report", std::wstring()}) {
    SCOPED_TRACE(testing::Message() << "directory " << directory);
    std::vector<std::wstring> names{L"earlier"};
    EXPECT_FALSE(ListMatchingFiles(directory, L"", names).ok());
    EXPECT_EQ(names, std::vector<std::wstring>{L"earlier"});
  }
}

TEST_F(MatchingFilesTest, ListsDirectoriesLongerThanTheClassicPathLimit) {
  ASSERT_NO_FATAL_FAILURE(MakeDeepFolderHolding(L"deep.report"));

  // The deep folder is given both with and without its trailing backslash.
  for (const std::wstring& given : {deep_, deep_.substr(0, deep_.size() - 1)}) {
    std::vector<std::wstring> names;
    EXPECT_TRUE(ListMatchingFiles(given, L"\\.report$", names).ok());
    EXPECT_EQ(names, std::vector<std::wstring>{L"deep.report"});
  }
}

TEST_F(MatchingFilesTest, DeletesTheMatchingFilesTheChoiceKeepsUntilCancelled) {
  // Sorted as DirectoryNames gives them: upper case first.
  const std::vector<std::wstring> all = {L"B.REPORT", L"a.report", L"c.completed", L"d.report.tmp"};
  // An empty predicate means every match is deleted. A cancelled token deletes nothing.
  // "\.report$" never matches "d.report.tmp", whose name does not end in ".report".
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
    // The folder is emptied and refilled for each case, so one case's deletions do not carry into
    // the next.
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
