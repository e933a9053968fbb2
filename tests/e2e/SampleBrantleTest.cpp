// The sample upload component, loaded the way the component loads its
// sibling and given files as the component hands them over, posting to a
// loopback receiver.
#include "E2eSupport.h"
#include "jobs/Uploader.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>

using namespace quillmark;

namespace {

using testing_http::LoopbackHttpServer;
using testing_http::SplitRequest;

// The sample is copied beside the tests under this name, apart from the test
// stand-in "Brantle.dll".
constexpr wchar_t kSampleFile[] = L"SampleBrantle.dll";

// Points the sample at a loopback port for the life of the object.
class UploadUrl {
public:
  explicit UploadUrl(unsigned short port) {
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port);
    SetEnvironmentVariableW(L"QUILLMARK_UPLOAD_URL", url.c_str());
  }
  ~UploadUrl() { SetEnvironmentVariableW(L"QUILLMARK_UPLOAD_URL", nullptr); }
  UploadUrl(const UploadUrl&) = delete;
  UploadUrl& operator=(const UploadUrl&) = delete;
};

class SampleBrantleTest : public testing::Test {
protected:
  void SetUp() override {
    const std::wstring path = TestFolder() + kSampleFile;
    module_ = LoadLibraryW(path.c_str());
    ASSERT_NE(module_, nullptr) << "SampleBrantle.dll is not beside the test program";
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_EQ(getClassObject(CLSID{}, IID_IUploader, reinterpret_cast<void**>(&uploader_)), S_OK);
    ASSERT_NE(uploader_, nullptr);
  }

  void TearDown() override {
    if (uploader_) {
      EXPECT_EQ(uploader_->Release(), 0u);
    }
    if (module_)
      FreeLibrary(module_);
    for (const std::wstring& file : written_)
      DeleteFileW(file.c_str());
  }

  std::wstring WriteFile(const std::wstring& name, const std::string& content) {
    const std::wstring path = TestFolder() + name;
    std::ofstream(path.c_str(), std::ios::binary) << content;
    written_.push_back(path);
    return path;
  }

  // The calls the component makes for one hand-over, in its order.
  HRESULT HandOver(const std::wstring& path, LONG kind) {
    HRESULT result = uploader_->SetCallback(nullptr);
    if (SUCCEEDED(result))
      result = uploader_->SetOption(30, L"3=kgje9,ba:zeh");
    if (SUCCEEDED(result))
      result = uploader_->AddFile(path.c_str(), 1, kind);
    if (SUCCEEDED(result))
      result = uploader_->CloseFileList();
    return SUCCEEDED(result) ? uploader_->StartUpload() : result;
  }

  HMODULE module_ = nullptr;
  IUploader* uploader_ = nullptr;
  std::vector<std::wstring> written_;
};

// Every byte value, line ends of both kinds and a body longer than one
// network read.
std::string AwkwardContent() {
  std::string content;
  for (int round = 0; round < 40; ++round) {
    for (int byte = 0; byte < 256; ++byte)
      content += static_cast<char>(byte);
    content += "\r\n\n\r";
  }
  return content;
}

TEST_F(SampleBrantleTest, PostsEachFileByteForByteUnderItsKind) {
  const struct {
    std::wstring name;
    LONG kind;
    std::string content;
    std::string target;
  } cases[] = {
      {L"scan.xml", 8, "<ROOT><Item FileName=\"a &amp; b\"/></ROOT>\r\n",
       "/upload?kind=8&name=scan.xml"},
      {L"profile 1 \u00e9.ini", 15, AwkwardContent(),
       "/upload?kind=15&name=profile%201%20%C3%A9.ini"},
      {L"empty.ini", 15, "", "/upload?kind=15&name=empty.ini"},
  };
  LoopbackHttpServer receiver(200);
  const UploadUrl url(receiver.Port());
  size_t received = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(HandOver(WriteFile(c.name, c.content), c.kind), S_OK);
    ASSERT_TRUE(receiver.WaitForRequests(++received, std::chrono::seconds(5)));
    const auto request = SplitRequest(receiver.Requests().back());
    EXPECT_EQ(request.line, "POST " + c.target + " HTTP/1.1");
    EXPECT_EQ(request.body, c.content);
  }
}

TEST_F(SampleBrantleTest, AnUnacceptedUploadFailsAndTheFileCanBeHandedOverAgain) {
  const std::wstring path = WriteFile(L"retry.ini", "[PROFILE]\r\nUUID=0A1B\r\n");

  {
    const UploadUrl refused(testing_http::RefusingPort());
    EXPECT_LT(HandOver(path, 15), 0);
  }

  LoopbackHttpServer receiver(503);
  const UploadUrl url(receiver.Port());
  EXPECT_LT(HandOver(path, 15), 0);
  ASSERT_TRUE(receiver.WaitForRequests(1, std::chrono::seconds(5)));

  // Back in service: only the file handed over now is sent, once.
  receiver.Release(200);
  EXPECT_EQ(HandOver(path, 15), S_OK);
  ASSERT_TRUE(receiver.WaitForRequests(2, std::chrono::seconds(5)));
  const auto requests = receiver.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(SplitRequest(requests[1]).body, "[PROFILE]\r\nUUID=0A1B\r\n");
}

TEST_F(SampleBrantleTest, AFileThatCannotBeReadFailsWithoutAnyRequest) {
  LoopbackHttpServer receiver(200);
  const UploadUrl url(receiver.Port());
  EXPECT_LT(HandOver(TestFolder() + L"missing.ini", 15), 0);
  EXPECT_FALSE(receiver.WaitForRequests(1, std::chrono::milliseconds(300)));
}

} // namespace
