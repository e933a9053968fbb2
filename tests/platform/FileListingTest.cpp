/*
 * Tests ListFiles against a fixture folder that holds plain files beside a subfolder. Each test
 * checks that the filter is offered only plain files, that the kept names are added to the
 * caller's list, that a directory which cannot be listed fails without touching the list or
 * calling the filter, and that directories past the classic path limit can be listed. Results are
 * compared sorted, since these tests never check the order in which ListFiles yields names.
 */
#include "platform/FileListing.h"
#include "support/ListingFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quillmark;

using namespace testing_files;

namespace {

bool KeepAll(const wchar_t*) {
  return true;
}

class FileListingTest : public ListingFixture {};

TEST_F(FileListingTest, KeepsThePlainFilesTheFilterAcceptsAndAsksOnlyAboutThose) {
  ASSERT_NO_FATAL_FAILURE(WritePlainFilesBesideAFolder());

  const struct {
    const char* name;
    std::function<bool(const wchar_t*)> keep;
    Names expected;
  } cases[] = {
      {"all", KeepAll, kPlainFiles},
      {"none", [](const wchar_t*) { return false; }, {}},
      {"ending in .report, case kept",
       [](const wchar_t* name) { return std::wstring(name).ends_with(L".report"); },
       {L"b.report"}},
  };
  const std::wstring withoutBackslash = FolderWithoutBackslash();
  for (const auto& c : cases) {
    // The same folder is given three ways: as the fixture holds it, without its trailing
    // backslash, and with a forward slash in its place. Every spelling must give the same names.
    for (const std::wstring& directory : {folder_, withoutBackslash, withoutBackslash + L"/"}) {
      SCOPED_TRACE(testing::Message() << c.name << " in " << directory);
      Names asked;
      Names names;
      EXPECT_TRUE(ListFiles(
                      directory,
                      [&](const wchar_t* name) {
                        // Records every name the filter is offered, so the check below can prove
                        // that the subfolder is never among them.
                        asked.push_back(name);
                        return c.keep(name);
                      },
                      names)
                      .ok());
      EXPECT_EQ(Sorted(names), c.expected);
      EXPECT_EQ(Sorted(asked), kPlainFiles);
    }
  }
}

TEST_F(FileListingTest, AppendsAfterWhatTheListHeldAndAnEmptyDirectoryAddsNothing) {
  // The list starts with an entry, so the test can show that ListFiles appends after existing
  // entries and never clears them.
  Names names{L"earlier"};
  EXPECT_TRUE(ListFiles(folder_, KeepAll, names).ok());
  // The fixture folder is still empty here, so nothing is added.
  EXPECT_EQ(names, Names{L"earlier"});

  ASSERT_TRUE(WriteTextFile(folder_ + L"x.report"));
  EXPECT_TRUE(ListFiles(folder_, KeepAll, names).ok());
  EXPECT_EQ(names, (Names{L"earlier", L"x.report"}));
}

TEST_F(FileListingTest, DirectoryThatCannotBeListedFailsAndLeavesTheList) {
  ASSERT_TRUE(WriteTextFile(folder_ + L"plain.report"));
  // Three directories that cannot be listed: a subfolder that does not exist, a plain file, and an
  // empty path.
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
    // A failed listing must not call the filter even once.
    EXPECT_FALSE(asked);
  }
}

TEST_F(FileListingTest, ListsDirectoriesLongerThanTheClassicPathLimit) {
  ASSERT_NO_FATAL_FAILURE(MakeDeepFolderHolding(L"deep.report"));

  // The deep folder is given both with and without its trailing backslash.
  for (const std::wstring& given : {deep_, deep_.substr(0, deep_.size() - 1)}) {
    Names names;
    EXPECT_TRUE(ListFiles(given, KeepAll, names).ok());
    EXPECT_EQ(names, Names{L"deep.report"});
  }
}

} // namespace
