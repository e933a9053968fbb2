/*
 * Checks GetAntivirusName against the test Corvane.dll, which appends each call it receives to the
 * log file that logVariable_ points it at. Other scoped variables steer its answers: the name, or
 * a failure at one step. Each test compares the recorded calls with the expected sequence. On
 * success and on every failure, the component must be destroyed and the library unloaded.
 */
#include "jobs/AntivirusName.h"
#include "platform/ModulePaths.h"
#include "siblings/SiblingControl.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;
using siblings::RecordedCalls;
using siblings::ScopedVariable;

namespace {

// Each test records what the test Corvane.dll beside the program is asked.
class AntivirusNameTest : public ::testing::Test {
protected:
  // The log is deleted before each test so Calls() returns only this test's calls. logVariable_ is
  // already set at this point, because fixture members are built at construction, before SetUp
  // runs.
  void SetUp() override { DeleteFileW(log_.c_str()); }

  std::vector<std::string> Calls() const { return RecordedCalls(log_); }

  // log_ is declared before logVariable_, and members are initialized in declaration order. This
  // keeps log_ built before logVariable_ reads it; swapping the two lines would pass an empty
  // path.
  const std::wstring log_ = FreshFolder(L"antivirus") + L"corvane.log";
  const ScopedVariable logVariable_{kCorvaneLogVariable, log_};
};

TEST_F(AntivirusNameTest, AsksTheSearchComponentAndReleasesIt) {
  // The DLL answers GetName with this value, which is 19 characters long. That is why the log
  // records "GetName -> 19 characters".
  const ScopedVariable name(kCorvaneNameVariable, L"Corvane Shield 2009");
  EXPECT_EQ(GetAntivirusName(), L"Corvane Shield 2009");
  const std::vector<std::string> expected = {
      "CreateCorvaneComponent2 -> 0",
      "Initialize 0 0 0 0 -> 0",
      "Search 0 1 found 1",
      "GetResult 0 -> result",
      "GetName -> 19 characters",
      "Destroy",
      "Unload",
  };
  EXPECT_EQ(Calls(), expected);
  // A null handle shows the library was unloaded after the call, not just released.
  EXPECT_EQ(GetModuleHandleW(L"Corvane.dll"), nullptr);
}

TEST_F(AntivirusNameTest, LongNamesAreCut) {
  const std::wstring eighty =
      L"Corvane Total Security Suite Professional Edition with Firewall and Web Shield 9";
  ASSERT_EQ(eighty.size(), 80u);
  const ScopedVariable name(kCorvaneNameVariable, eighty);
  // Of the 80 characters, only the first kAntivirusNameLength (56) come back.
  EXPECT_EQ(GetAntivirusName(), eighty.substr(0, 56));
  EXPECT_EQ(kAntivirusNameLength, 56u);
}

TEST_F(AntivirusNameTest, AnyFailureGivesNoNameAndStillReleasesEverything) {
  struct Case {
    const char* name;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> variables;
    std::vector<std::string> calls;
  };
  // Each case fails at one step, and the log stops at that step. Destroy follows only once
  // creation has succeeded, and Unload always comes last. The "no name" case sets nothing, so
  // without kCorvaneNameVariable, GetName gives null.
  const std::vector<Case> cases = {
      {"create fails",
       {{kCorvaneCreateResultVariable, L"5"}},
       {"CreateCorvaneComponent2 -> 5", "Unload"}},
      {"initialize fails",
       {{kCorvaneInitializeResultVariable, L"-1"}},
       {"CreateCorvaneComponent2 -> 0", "Initialize 0 0 0 0 -> -1", "Destroy", "Unload"}},
      {"nothing found",
       {{kCorvaneFoundVariable, L"0"}},
       {"CreateCorvaneComponent2 -> 0", "Initialize 0 0 0 0 -> 0", "Search 0 1 found 0", "Destroy",
        "Unload"}},
      {"no result object",
       {{kCorvaneNoResultVariable, L"1"}},
       {"CreateCorvaneComponent2 -> 0", "Initialize 0 0 0 0 -> 0", "Search 0 1 found 1",
        "GetResult 0 -> null", "Destroy", "Unload"}},
      {"no name",
       {},
       {"CreateCorvaneComponent2 -> 0", "Initialize 0 0 0 0 -> 0", "Search 0 1 found 1",
        "GetResult 0 -> result", "GetName -> null", "Destroy", "Unload"}},
  };
  for (const Case& c : cases) {
    // One test runs five cases, so the log is cleared before each one.
    DeleteFileW(log_.c_str());
    // The unique_ptrs are freed at the end of each iteration, which ends that case's variables
    // before the next case starts.
    std::vector<std::unique_ptr<ScopedVariable>> variables;
    for (const auto& [variable, value] : c.variables)
      variables.push_back(std::make_unique<ScopedVariable>(variable, value));
    EXPECT_EQ(GetAntivirusName(), L"") << c.name;
    EXPECT_EQ(Calls(), c.calls) << c.name;
  }
}

TEST_F(AntivirusNameTest, MissingComponentOrExportGivesNoName) {
  const ScopedVariable name(kCorvaneNameVariable, L"never asked");
  EXPECT_EQ(GetAntivirusName(L"NoSuchSearch.dll"), L"");
  // The upload component is a library without the search export.
  EXPECT_EQ(GetAntivirusName(L"Brantle.dll"), L"");
  EXPECT_EQ(GetModuleHandleW(L"Brantle.dll"), nullptr);
  // No call was logged, so neither library reached CreateCorvaneComponent2.
  EXPECT_TRUE(Calls().empty());
}

} // namespace
