/*
 * Checks ComponentBridge and HandOverFile against the test Brantle.dll, which records calls
 * through BrantleLog. Building a bridge loads the library and requests the uploader once. Each
 * HandOverFile then makes the fixed sequence kScanHandOverCalls: SetCallback, SetOption, AddFile,
 * CloseFileList, StartUpload. The first negative HRESULT ends the sequence and is returned;
 * non-negative codes let it go on. With no bridge, no library or no uploader, the result is
 * kNoUploader and the library makes no calls.
 */
#include "jobs/ComponentBridge.h"
#include "siblings/SiblingControl.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;
using siblings::kScanHandOverCalls;
using siblings::kScanReportPath;
using siblings::ScopedVariable;

namespace {

// Each test records what the test Brantle.dll beside the program is asked.
class ComponentBridgeTest : public ::testing::Test {
protected:
  std::vector<std::string> Calls() const { return log_.Calls(); }
  void ClearCalls() const { log_.Clear(); }

  const siblings::BrantleLog log_{FreshFolder(L"bridge") + L"brantle.log"};
};

TEST_F(ComponentBridgeTest, HandsOverWithTheFixedCallSequenceEveryTime) {
  ComponentBridge bridge(L"Brantle.dll");
  ASSERT_NE(bridge.uploader(), nullptr);
  EXPECT_EQ(Calls(), std::vector<std::string>{siblings::kUploaderRequested});

  // Clearing drops the constructor's uploader request, so only the hand-over's own calls are
  // compared.
  ClearCalls();
  EXPECT_EQ(HandOverFile(&bridge, kScanReportPath, kScanUploadKind), S_OK);
  EXPECT_EQ(Calls(), kScanHandOverCalls);

  // Nothing of the first hand-over is remembered: the second makes every call again.
  ClearCalls();
  EXPECT_EQ(HandOverFile(&bridge, L"D:\\profile.report", kUserProfileUploadKind), S_OK);
  std::vector<std::string> second = kScanHandOverCalls;
  // Entry 2 is the AddFile call. The second hand-over differs from the first only there, carrying
  // the new path and the value of kUserProfileUploadKind.
  second[2] = "AddFile D:\\profile.report 1 15 -> 0";
  EXPECT_EQ(Calls(), second);
}

TEST_F(ComponentBridgeTest, FirstNegativeResultEndsTheHandOver) {
  ComponentBridge bridge(L"Brantle.dll");
  ASSERT_NE(bridge.uploader(), nullptr);
  const wchar_t* steps[] = {L"SetCallback", L"SetOption", L"AddFile", L"CloseFileList",
                            L"StartUpload"};
  // For step index i, the expected log is the first i+1 calls, with the last one ending in E_FAIL.
  // For example, i = 2 gives SetCallback, SetOption, then "AddFile ... -> " followed by E_FAIL.
  for (size_t failing = 0; failing < std::size(steps); ++failing) {
    SCOPED_TRACE(siblings::Utf8(steps[failing]));
    ClearCalls();
    // The variable's name is the prefix plus the step name. It is scoped to one iteration, so
    // exactly one step fails each time.
    const ScopedVariable result(std::wstring(kBrantleResultPrefix) + steps[failing],
                                std::to_wstring(E_FAIL));
    EXPECT_EQ(HandOverFile(&bridge, kScanReportPath, kScanUploadKind), E_FAIL);

    std::vector<std::string> expected(kScanHandOverCalls.begin(),
                                      kScanHandOverCalls.begin() + failing + 1);
    const std::string& last = expected.back();
    // rfind cuts at the last " -> ", so only the result code is replaced. The rest of the recorded
    // call stays as it is.
    expected.back() = last.substr(0, last.rfind(" -> ")) + " -> " + std::to_string(E_FAIL);
    EXPECT_EQ(Calls(), expected);
  }
}

TEST_F(ComponentBridgeTest, NonNegativeResultsCountAsDelivered) {
  ComponentBridge bridge(L"Brantle.dll");
  // A positive code on the way does not stop the sequence.
  const ScopedVariable option(std::wstring(kBrantleResultPrefix) + L"SetOption",
                              std::to_wstring(S_FALSE));
  const ScopedVariable start(std::wstring(kBrantleResultPrefix) + L"StartUpload", L"5");
  ClearCalls();
  // SetOption's S_FALSE does not stop the sequence. StartUpload's 5 is the last result, and it is
  // what HandOverFile returns.
  EXPECT_EQ(HandOverFile(&bridge, kScanReportPath, kScanUploadKind), 5);
  EXPECT_EQ(Calls().size(), kScanHandOverCalls.size());
}

constexpr HRESULT kNoUploader = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);

// Nothing was delivered, so the jobs must keep their findings pending.
TEST_F(ComponentBridgeTest, WithoutUploaderEveryHandOverFails) {
  // A null bridge fails the same way as a bridge without an uploader.
  EXPECT_EQ(HandOverFile(nullptr, kScanReportPath, kScanUploadKind), kNoUploader);

  const ComponentBridge missing(L"NoSuchUploader.dll");
  EXPECT_EQ(missing.module(), nullptr);
  EXPECT_EQ(missing.uploader(), nullptr);
  EXPECT_EQ(HandOverFile(&missing, kScanReportPath, kScanUploadKind), kNoUploader);

  // A library without the export stays loaded, without an uploader.
  ComponentBridge noExport(L"Corvane.dll");
  EXPECT_NE(noExport.module(), nullptr);
  EXPECT_EQ(noExport.uploader(), nullptr);
  EXPECT_EQ(HandOverFile(&noExport, kScanReportPath, kScanUploadKind), kNoUploader);

  // This variable makes Brantle.dll refuse the uploader. The earlier bridges never touched
  // Brantle.dll, so the log holds only this bridge's request.
  const ScopedVariable refuse(kBrantleNoUploaderVariable, L"1");
  ComponentBridge refused(L"Brantle.dll");
  EXPECT_EQ(refused.uploader(), nullptr);
  EXPECT_EQ(HandOverFile(&refused, kScanReportPath, kScanUploadKind), kNoUploader);
  ASSERT_EQ(Calls().size(), 1u) << "only DllGetClassObject may be called";
  EXPECT_EQ(Calls()[0].find("DllGetClassObject"), 0u);
}

} // namespace
