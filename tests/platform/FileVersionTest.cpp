/*
 * Tests GetFileVersionStrings, which fills a VersionStrings map from a library's version resource
 * with the fields chosen by a bit mask. The expected strings come from test libraries copied
 * beside the test program. When the resource is readable, the map is replaced, not merged, and
 * holds only the selected fields that were found. The status is nonzero when a selected field is
 * missing or the first translation has no strings. When the resource cannot be read at all, the
 * map is left as it was. Paths relative to the current directory and paths with the long prefix
 * are also checked.
 */
#include "platform/FileVersion.h"

#include "platform/ModulePaths.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace quillmark;

using namespace testing_files;

namespace {

// The libraries with version resources are copied beside the test program.
std::wstring Library(const wchar_t* name) {
  return GetModuleDirectory() + name + L".dll";
}

// The full map expected when all seven fields are selected with the mask 0x7f.
const VersionStrings kAllFields = {
    {VersionFields::ProductVersion, L"1, 0, 2, 15"},
    {VersionFields::CompanyName, L"Dorn Test Works"},
    {VersionFields::OriginalFileName, L"AllFields.dll"},
    {VersionFields::FileDescription, L"Versioned test library"},
    {VersionFields::FileVersion, L"1.0.2.15"},
    {VersionFields::InternalName, L"AllFields"},
    {VersionFields::ProductName, L"Dorn Test Suite"},
};

TEST(FileVersionTest, ReadsTheSelectedFieldsOfTheFirstTranslation) {
  using namespace VersionFields;
  const struct {
    const wchar_t* library;
    // A bit mask of VersionFields values. Bits above 0x40 match no field and are ignored, as the
    // ProductVersion | 0x80 | 0x100 case shows.
    int32_t fields;
    VersionStrings expected;
    // Whether the status must be zero. When it is false, the fields that were found are still
    // returned, as the NoCompanyName case shows.
    bool complete;
  } cases[] = {
      {L"AllFields", 0x7f, kAllFields, true},
      {L"AllFields",
       ProductVersion | CompanyName | FileDescription,
       {{ProductVersion, L"1, 0, 2, 15"},
        {CompanyName, L"Dorn Test Works"},
        {FileDescription, L"Versioned test library"}},
       true},
      {L"AllFields", ProductVersion | 0x80 | 0x100, {{ProductVersion, L"1, 0, 2, 15"}}, true},
      // Nothing selected still empties the map.
      {L"AllFields", 0, {}, true},
      {L"NoCompanyName", ProductVersion | CompanyName, {{ProductVersion, L"2.5"}}, false},
      // No fallback to the language the strings are stored under.
      {L"OtherLanguage", ProductVersion | CompanyName | FileDescription, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.library << " fields " << c.fields);
    // The map is seeded with an entry the call never produces. Every expected map lacks it, which
    // proves the map is emptied first.
    VersionStrings result = {{0x40, L"left over"}};
    // On success, error() gives 0, so one value covers both outcomes.
    const DWORD status = GetFileVersionStrings(result, Library(c.library), c.fields).error();
    EXPECT_EQ(result, c.expected);
    if (c.complete)
      EXPECT_EQ(status, 0u);
    else
      EXPECT_NE(status, 0u);
  }
}

TEST(FileVersionTest, UnreadableResourceFailsAndLeavesTheMapAsItWas) {
  const std::wstring textFile = FreshFolder(L"version") + L"notes.txt";
  ASSERT_TRUE(WriteTextFile(textFile, "not a program\r\n"));
  // Each path fails before any field is read: a text file, a missing file, a directory, a library
  // without a translation, and one whose translation is too short.
  const std::wstring paths[] = {
      textFile,
      GetModuleDirectory() + L"missing.dll",
      GetModuleDirectory(),
      Library(L"NoTranslation"),
      // Its translation value is shorter than one entry.
      Library(L"ShortTranslation"),
  };
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(testing::Message() << path);
    VersionStrings result = {{VersionFields::ProductVersion, L"kept"}};
    EXPECT_FALSE(GetFileVersionStrings(result, path, 0x7f).ok());
    EXPECT_EQ(result, (VersionStrings{{VersionFields::ProductVersion, L"kept"}}));
  }
}

TEST(FileVersionTest, RelativeAndPrefixedPaths) {
  // With a zero-length buffer, GetCurrentDirectoryW returns the size including the terminator. The
  // second call returns the length without it, so the resize drops the trailing null.
  std::wstring saved(GetCurrentDirectoryW(0, nullptr), L'\0');
  saved.resize(GetCurrentDirectoryW(static_cast<DWORD>(saved.size()), saved.data()));
  FreshFolder(L"version");
  // The relative paths below resolve against the module directory, where the test libraries are.
  ASSERT_TRUE(SetCurrentDirectoryW(GetModuleDirectory().c_str()));

  for (const std::wstring& path :
       {std::wstring(L"AllFields.dll"), std::wstring(L"version\\..\\AllFields.dll"),
        L"\\\\?\\" + Library(L"AllFields")}) {
    SCOPED_TRACE(testing::Message() << path);
    VersionStrings result;
    EXPECT_TRUE(GetFileVersionStrings(result, path, 0x7f).ok());
    EXPECT_EQ(result, kAllFields);
  }
  // Restores the saved directory so later tests resolve relative paths as before.
  SetCurrentDirectoryW(saved.c_str());
}

} // namespace
