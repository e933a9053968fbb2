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
using siblings::kScanHandOverCalls;
using siblings::kScanReportPath;

namespace {

constexpr HRESULT kNoUploader = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);

// The process's bridge to the test Brantle.dll beside the program; each test
// records what that component is asked.
class UploadBridgeTest : public ::testing::Test {
protected:
  // The bridge of the process state, as a later worker would find it.
  void ForgetProcessBridge() const {
    std::lock_guard lock(process_->bridgeLock);
    process_->bridge.reset();
  }

  std::vector<std::string> Calls() const { return log_.Calls(); }
  void ClearCalls() const { log_.Clear(); }

  const siblings::BrantleLog log_{FreshFolder(L"bridge") + L"brantle.log"};
  const std::shared_ptr<ProcessState> process_ = std::make_shared<ProcessState>();
};

TEST_F(UploadBridgeTest, MissingComponentIsLookedForAgainOnceAPass) {
  const std::wstring installed = GetModuleDirectory() + L"Brantle.dll";
  const std::wstring away = GetModuleDirectory() + L"Brantle.away";
  ASSERT_TRUE(MoveFileW(installed.c_str(), away.c_str()));
  const std::shared_ptr<ComponentBridge> missing = UploadBridge(*process_);
  EXPECT_EQ(missing->uploader(), nullptr);
  EXPECT_EQ(HandOverFile(missing.get(), kScanReportPath, kScanUploadKind), kNoUploader);

  // Installed during the pass: the pass that looked keeps its answer.
  ASSERT_TRUE(MoveFileW(away.c_str(), installed.c_str()));
  EXPECT_EQ(UploadBridge(*process_), missing);
  EXPECT_EQ(missing->uploader(), nullptr);

  ++process_->passNumber;
  const std::shared_ptr<ComponentBridge> found = UploadBridge(*process_);
  ASSERT_NE(found->uploader(), nullptr);
  ClearCalls();
  EXPECT_EQ(HandOverFile(found.get(), kScanReportPath, kScanUploadKind), S_OK);
  EXPECT_EQ(Calls(), kScanHandOverCalls);

  // Once found, it is kept: later passes load nothing again.
  ++process_->passNumber;
  EXPECT_EQ(UploadBridge(*process_), found);
}

TEST_F(UploadBridgeTest, ReleaseFreesTheUploaderBeforeTheLibrary) {
  ClearCalls();
  std::shared_ptr<ComponentBridge> bridge = UploadBridge(*process_);
  ASSERT_NE(bridge->uploader(), nullptr);
  EXPECT_EQ(HandOverFile(bridge.get(), kScanReportPath, kScanUploadKind), S_OK);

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
