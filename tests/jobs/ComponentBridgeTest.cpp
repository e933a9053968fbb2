#include "jobs/ComponentBridge.h"
#include "siblings/SiblingControl.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;
using siblings::RecordedCalls;
using siblings::ScopedVariable;

namespace {

constexpr wchar_t kReportPath[] = L"C:\\reports\\20090315120000#Scan.report";

const std::vector<std::string> kFullSequence = {
    "SetCallback callback -> 0",
    "SetOption 30 3=kgje9,ba:zeh -> 0",
    "AddFile C:\\reports\\20090315120000#Scan.report 1 8 -> 0",
    "CloseFileList -> 0",
    "StartUpload callback 0 0 0 -> 0",
};

// Each test records what the test Brantle.dll beside the program is asked.
class ComponentBridgeTest : public ::testing::Test {
protected:
  void SetUp() override { DeleteFileW(log_.c_str()); }

  std::vector<std::string> Calls() const { return RecordedCalls(log_); }
  void ClearCalls() const { DeleteFileW(log_.c_str()); }

  const std::wstring log_ = FreshFolder(L"bridge") + L"brantle.log";
  const ScopedVariable logVariable_{kBrantleLogVariable, log_};
};

TEST_F(ComponentBridgeTest, HandsOverWithTheFixedCallSequenceEveryTime) {
  ComponentBridge bridge(L"Brantle.dll");
  ASSERT_NE(bridge.uploader(), nullptr);
  EXPECT_EQ(Calls(), std::vector<std::string>{siblings::kUploaderRequested});

  ClearCalls();
  EXPECT_EQ(HandOverFile(&bridge, kReportPath, kScanUploadKind), S_OK);
  EXPECT_EQ(Calls(), kFullSequence);

  // Nothing of the first hand-over is remembered: the second makes every call again.
  ClearCalls();
  EXPECT_EQ(HandOverFile(&bridge, L"D:\\profile.report", kUserProfileUploadKind), S_OK);
  std::vector<std::string> second = kFullSequence;
  second[2] = "AddFile D:\\profile.report 1 15 -> 0";
  EXPECT_EQ(Calls(), second);
}

TEST_F(ComponentBridgeTest, FirstNegativeResultEndsTheHandOver) {
  ComponentBridge bridge(L"Brantle.dll");
  ASSERT_NE(bridge.uploader(), nullptr);
  const wchar_t* steps[] = {L"SetCallback", L"SetOption", L"AddFile", L"CloseFileList",
                            L"StartUpload"};
  for (size_t failing = 0; failing < std::size(steps); ++failing) {
    SCOPED_TRACE(siblings::Utf8(steps[failing]));
    ClearCalls();
    const ScopedVariable result(std::wstring(kBrantleResultPrefix) + steps[failing],
                                std::to_wstring(E_FAIL));
    EXPECT_EQ(HandOverFile(&bridge, kReportPath, kScanUploadKind), E_FAIL);

    std::vector<std::string> expected(kFullSequence.begin(), kFullSequence.begin() + failing + 1);
    const std::string& last = expected.back();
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
  EXPECT_EQ(HandOverFile(&bridge, kReportPath, kScanUploadKind), 5);
  EXPECT_EQ(Calls().size(), kFullSequence.size());
}

constexpr HRESULT kNoUploader = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);

// Nothing was delivered, so the jobs must keep their findings pending.
TEST_F(ComponentBridgeTest, WithoutUploaderEveryHandOverFails) {
  EXPECT_EQ(HandOverFile(nullptr, kReportPath, kScanUploadKind), kNoUploader);

  const ComponentBridge missing(L"NoSuchUploader.dll");
  EXPECT_EQ(missing.module(), nullptr);
  EXPECT_EQ(missing.uploader(), nullptr);
  EXPECT_EQ(HandOverFile(&missing, kReportPath, kScanUploadKind), kNoUploader);

  // A library without the export stays loaded, without an uploader.
  ComponentBridge noExport(L"Corvane.dll");
  EXPECT_NE(noExport.module(), nullptr);
  EXPECT_EQ(noExport.uploader(), nullptr);
  EXPECT_EQ(HandOverFile(&noExport, kReportPath, kScanUploadKind), kNoUploader);

  const ScopedVariable refuse(kBrantleNoUploaderVariable, L"1");
  ComponentBridge refused(L"Brantle.dll");
  EXPECT_EQ(refused.uploader(), nullptr);
  EXPECT_EQ(HandOverFile(&refused, kReportPath, kScanUploadKind), kNoUploader);
  ASSERT_EQ(Calls().size(), 1u) << "only DllGetClassObject may be called";
  EXPECT_EQ(Calls()[0].find("DllGetClassObject"), 0u);
}

} // namespace
