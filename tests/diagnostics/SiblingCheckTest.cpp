#include "diagnostics/SiblingCheck.h"
#include "siblings/SiblingControl.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;
using siblings::RecordedCalls;
using siblings::ScopedVariable;

namespace {

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// "32" or "64": the bitness of this process, which the DLL must share.
std::wstring Bits() {
  return std::to_wstring(sizeof(void*) * 8);
}

using Check = std::function<CheckResult(const std::wstring& moduleDirectory)>;

// A folder holding `source` (a test sibling beside the program) under the
// name `name`.
std::wstring FolderWithCopy(const std::wstring& folderName, const wchar_t* source,
                            const wchar_t* name) {
  const std::wstring folder = FreshFolder(folderName);
  EXPECT_TRUE(CopyFileW((GetModuleDirectory() + source).c_str(), (folder + name).c_str(), FALSE));
  return folder;
}

TEST(SiblingCheckTest, FindsEachComponentOnlyWhereItLoadsAndExportsItsEntry) {
  const std::wstring here = GetModuleDirectory();
  const std::wstring empty = FreshFolder(L"inspect-empty");
  const std::wstring text = FreshFolder(L"inspect-text");
  ASSERT_TRUE(WriteTextFile(text + L"Brantle.dll", "not a DLL\r\n"));
  ASSERT_TRUE(WriteTextFile(text + L"Corvane.dll", "MZ" + GarbageBytes(4096)));
  const std::wstring folders = FreshFolder(L"inspect-folders");
  ASSERT_TRUE(CreateDirectoryW((folders + L"Brantle.dll").c_str(), nullptr));
  // Each sibling under the other's name: a sound DLL without the entry.
  const std::wstring swapped = FolderWithCopy(L"inspect-swapped", L"Brantle.dll", L"Corvane.dll");
  ASSERT_TRUE(
      CopyFileW((here + L"Corvane.dll").c_str(), (swapped + L"Brantle.dll").c_str(), FALSE));

  const Check upload = CheckUploadComponent;
  const Check antivirus = CheckAntivirusComponent;
  const struct {
    const char* name;
    Check check;
    std::wstring directory;
    CheckLevel level;
    std::wstring found;
  } cases[] = {
      {"upload, beside the program", upload, here, CheckLevel::Ok,
       here + L"Brantle.dll loads and exports DllGetClassObject"},
      {"anti-virus, beside the program", antivirus, here, CheckLevel::Ok,
       here + L"Corvane.dll loads and exports CreateCorvaneComponent2"},
      {"folder named without its backslash", upload, here.substr(0, here.size() - 1),
       CheckLevel::Ok, here + L"Brantle.dll loads and exports DllGetClassObject"},
      {"upload, missing", upload, empty, CheckLevel::Fail,
       L"not beside the host: " + empty + L"Brantle.dll"},
      {"anti-virus, missing", antivirus, empty, CheckLevel::Fail,
       L"not beside the host: " + empty + L"Corvane.dll"},
      {"folder that does not exist", upload, empty + L"gone\\", CheckLevel::Fail,
       L"not beside the host: " + empty + L"gone\\Brantle.dll"},
      {"text file", upload, text, CheckLevel::Fail,
       text + L"Brantle.dll does not load as a " + Bits() + L"-bit DLL: error "},
      {"MZ and garbage", antivirus, text, CheckLevel::Fail,
       text + L"Corvane.dll does not load as a " + Bits() + L"-bit DLL: error "},
      {"a folder of that name", upload, folders, CheckLevel::Fail,
       L"a folder, not a DLL: " + folders + L"Brantle.dll"},
      {"upload, without its entry", upload, swapped, CheckLevel::Fail,
       swapped + L"Brantle.dll loads but does not export DllGetClassObject"},
      {"anti-virus, without its entry", antivirus, swapped, CheckLevel::Fail,
       swapped + L"Corvane.dll loads but does not export CreateCorvaneComponent2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckResult result = c.check(c.directory);
    EXPECT_EQ(result.level, c.level);
    EXPECT_TRUE(Contains(result.found, c.found)) << testing::PrintToString(result.found);
    EXPECT_EQ(result.advice.empty(), c.level == CheckLevel::Ok);
  }
  EXPECT_EQ(CheckUploadComponent(here).name, L"upload component");
  EXPECT_EQ(CheckAntivirusComponent(here).name, L"anti-virus component");
}

TEST(SiblingCheckTest, RunsNoneOfTheComponentsCode) {
  // The stand-ins record their unloading from DllMain; an image that was only
  // mapped is freed without DllMain.
  const std::wstring logs = FreshFolder(L"inspect-logs");
  const ScopedVariable brantleLog(kBrantleLogVariable, logs + L"brantle.log");
  const ScopedVariable corvaneLog(kCorvaneLogVariable, logs + L"corvane.log");
  const std::wstring here = GetModuleDirectory();
  const std::wstring swapped = FolderWithCopy(L"inspect-unrun", L"Brantle.dll", L"Corvane.dll");

  EXPECT_EQ(CheckUploadComponent(here).level, CheckLevel::Ok);
  EXPECT_EQ(CheckAntivirusComponent(here).level, CheckLevel::Ok);
  EXPECT_EQ(CheckAntivirusComponent(swapped).level, CheckLevel::Fail);
  EXPECT_EQ(CheckSiblingComponent(here, L"Brantle.dll", "DllGetClassObject", L"named").name,
            L"named");

  EXPECT_EQ(RecordedCalls(logs + L"brantle.log"), std::vector<std::string>{});
  EXPECT_EQ(RecordedCalls(logs + L"corvane.log"), std::vector<std::string>{});
}

} // namespace
