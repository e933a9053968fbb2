/*
 * Tests the helpers that collect version texts of product files into an attribute map.
 * RemoveBlanks strips only spaces and tabs. CollectModuleVersions gives each of six named product
 * files a key, with an empty value when the file is missing or its version cannot be read. It sets
 * "uuid" to the given text and leaves other keys alone. Drivers are looked up only in the given
 * system directory. SystemDirectoryWithSlash is checked for its trailing backslash and its
 * existence.
 */
#include "jobs/ModuleVersions.h"

#include "platform/ModulePaths.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace quillmark;

using namespace testing_files;

namespace {

TEST(ModuleVersionsTest, RemoveBlanksDropsSpacesAndTabsOnly) {
  const struct {
    const wchar_t* text;
    const wchar_t* expected;
  } cases[] = {
      {L"1, 0, 2, 15", L"1,0,2,15"},        {L"\t1 .\t2 ", L"1.2"}, {L"", L""}, {L" \t ", L""},
      {L"1\r\n2\u00A03", L"1\r\n2\u00A03"},
  };
  // Carriage return, line feed and a no-break space are kept, so only ASCII space and tab count as
  // blanks.
  for (const auto& c : cases)
    EXPECT_EQ(RemoveBlanks(c.text), c.expected) << c.text;
}

// The copied test libraries give the versions found in their resources. Quillmark.dll holds plain
// text, and DornCore.dll is never created.
TEST(ModuleVersionsTest, SixProductFilesAlwaysThereEmptyWhenUnreadable) {
  const std::wstring libraries = GetModuleDirectory();
  const std::wstring system = FreshFolder(L"system");
  const std::wstring module = FreshFolder(L"product");
  ASSERT_TRUE(CreateDirectoryW((system + L"drivers").c_str(), nullptr));
  const struct {
    std::wstring from;
    std::wstring to;
  } copies[] = {
      {L"AllFields.dll", system + L"drivers\\Ravel.sys"},
      {L"OtherLanguage.dll", system + L"drivers\\Stoneward.sys"},
      {L"NoCompanyName.dll", module + L"DornSvc.exe"},
      {L"NoTranslation.dll", module + L"DornGUI.exe"},
  };
  for (const auto& copy : copies)
    ASSERT_TRUE(CopyFileW((libraries + copy.from).c_str(), copy.to.c_str(), FALSE));
  ASSERT_TRUE(WriteTextFile(module + L"Quillmark.dll", "not a program"));

  // "uuid" must be overwritten and "Other" kept, which shows the map is updated in place and not
  // replaced.
  AttributeMap attributes = {{"uuid", "old"}, {"Other", "kept"}};
  CollectModuleVersions(attributes, L"0123", system, module);
  // Only two files yield a value. "1, 0, 2, 15" comes back as "1,0,2,15" once its blanks are
  // removed.
  EXPECT_EQ(attributes, (AttributeMap{{"DornCore.dll", ""},
                                      {"DornGUI.exe", ""},
                                      {"DornSvc.exe", "2.5"},
                                      {"Other", "kept"},
                                      {"Quillmark.dll", ""},
                                      {"Ravel.sys", "1,0,2,15"},
                                      {"Stoneward.sys", ""},
                                      {"uuid", "0123"}}));

  // Without a system directory the drivers are not looked for elsewhere.
  const std::wstring current = GetModuleDirectory();
  // The current directory is pointed at the folder holding drivers\Ravel.sys. An empty Ravel.sys
  // value then shows the driver is not looked for relative to the current directory.
  ASSERT_TRUE(SetCurrentDirectoryW(system.c_str()));
  attributes.clear();
  CollectModuleVersions(attributes, L"", L"", module);
  SetCurrentDirectoryW(current.c_str());
  EXPECT_EQ(attributes.at("Ravel.sys"), "");
  // Seven keys are the six product files plus "uuid", which is set even when the given text is
  // empty.
  EXPECT_EQ(attributes.size(), 7u);
}

TEST(ModuleVersionsTest, SystemDirectoryEndsInABackslash) {
  // Callers append file names to this directory, so it must end in a backslash and must exist.
  const std::wstring directory = SystemDirectoryWithSlash();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), L'\\');
  EXPECT_NE(GetFileAttributesW(directory.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
