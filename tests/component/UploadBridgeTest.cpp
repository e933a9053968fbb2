#include "component/ProcessState.h"
#include "jobs/ComponentBridge.h"
#include "platform/ModulePaths.h"
#include "siblings/SiblingControl.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;
using siblings::RecordedCalls;
using siblings::ScopedVariable;

namespace {

constexpr wchar_t kReportPath[] = L"C:\\reports\\20090315120000#Scan.report";
constexpr HRESULT kNoUploader = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);

const std::vector<std::string> kFullSequence = {
    "SetCallback callback -> 0",
    "SetOption 30 3=kgje9,ba:zeh -> 0",
    "AddFile C:\\reports\\20090315120000#Scan.report 1 8 -> 0",
    "CloseFileList -> 0",
    "StartUpload callback 0 0 0 -> 0",
};

// The process's bridge to the test Brantle.dll beside the program; each test
// records what that component is asked.
class UploadBridgeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The last worker to end releases the bridge: one of an earlier test
    // that ended meanwhile would release it under this one.
    const auto deadline = GetTickCount64() + 15000;
    while (WorkersAlive() > 0 && GetTickCount64() < deadline)
      Sleep(20);
    ASSERT_EQ(WorkersAlive(), 0u);
    DeleteFileW(log_.c_str());
    ForgetProcessBridge();
  }

  static uint32_t WorkersAlive() {
    ProcessState& process = Process();
    std::lock_guard lock(process.bridgeLock);
    return process.workers;
  }

  // The process's bridge, as a fresh process would find it.
  static void ForgetProcessBridge() {
    ProcessState& process = Process();
    std::lock_guard lock(process.bridgeLock);
    process.bridge.reset();
  }

  std::vector<std::string> Calls() const { return RecordedCalls(log_); }
  void ClearCalls() const { DeleteFileW(log_.c_str()); }

  const std::wstring log_ = FreshFolder(L"bridge") + L"brantle.log";
  const ScopedVariable logVariable_{kBrantleLogVariable, log_};
};

TEST_F(UploadBridgeTest, MissingComponentIsLookedForAgainOnceAPass) {
  const std::wstring installed = GetModuleDirectory() + L"Brantle.dll";
  const std::wstring away = GetModuleDirectory() + L"Brantle.away";
  ASSERT_TRUE(MoveFileW(installed.c_str(), away.c_str()));
  const std::shared_ptr<ComponentBridge> missing = UploadBridge(Process());
  EXPECT_EQ(missing->uploader(), nullptr);
  EXPECT_EQ(HandOverFile(missing, kReportPath, kScanUploadKind), kNoUploader);

  // Installed during the pass: the pass that looked keeps its answer.
  ASSERT_TRUE(MoveFileW(away.c_str(), installed.c_str()));
  EXPECT_EQ(UploadBridge(Process()), missing);
  EXPECT_EQ(missing->uploader(), nullptr);

  ++Process().passNumber;
  const std::shared_ptr<ComponentBridge> found = UploadBridge(Process());
  ASSERT_NE(found->uploader(), nullptr);
  ClearCalls();
  EXPECT_EQ(HandOverFile(found, kReportPath, kScanUploadKind), S_OK);
  EXPECT_EQ(Calls(), kFullSequence);

  // Once found, it is kept: later passes load nothing again.
  ++Process().passNumber;
  EXPECT_EQ(UploadBridge(Process()), found);
}

TEST_F(UploadBridgeTest, ReleaseFreesTheUploaderBeforeTheLibrary) {
  ClearCalls();
  std::shared_ptr<ComponentBridge> bridge = UploadBridge(Process());
  ASSERT_NE(bridge->uploader(), nullptr);
  EXPECT_EQ(HandOverFile(bridge, kReportPath, kScanUploadKind), S_OK);

  // A pass that still holds the bridge keeps it alive; the last holder frees it.
  ForgetProcessBridge();
  EXPECT_NE(Calls().back(), "Unload");
  bridge.reset();
  const std::vector<std::string> calls = Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "Release -> 0");
  EXPECT_EQ(calls.back(), "Unload");
  EXPECT_EQ(GetModuleHandleW(L"Brantle.dll"), nullptr);
}

} // namespace
