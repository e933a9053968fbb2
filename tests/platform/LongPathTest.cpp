#include "platform/LongPath.h"
#include "platform/FileOperations.h"
#include "support/TestFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quillmark;
using namespace testing_files;

namespace {

const std::wstring kLong(300, L'l');

std::wstring CurrentDirectory() {
  std::wstring directory(GetCurrentDirectoryW(0, nullptr), L'\0');
  directory.resize(GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data()));
  return directory;
}

TEST(LongPathTest, PutsThePrefixInFrontOfTheFullPath) {
  std::wstring current = CurrentDirectory();
  if (current.back() != L'\\')
    current += L'\\';
  const struct {
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
      {L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
      {L"\\\\?\\unc\\server\\share\\x", L"\\\\?\\unc\\server\\share\\x"},
      // Forward slashes show the long and device forms only once turned.
      {L"//?/C:/x", L"\\\\?\\C:\\x"},
      {L"//?/UNC/server/share/x", L"\\\\?\\UNC\\server\\share\\x"},
      {L"//./pipe/x", L"\\\\.\\pipe\\x"},
      {L"C:\\dir\\f.dll", L"\\\\?\\C:\\dir\\f.dll"},
      {L"f.dll", L"\\\\?\\" + current + L"f.dll"},
      {L"", L"\\\\?\\" + current},
      // The prefix stops the system from resolving these itself.
      {L"C:\\dir\\..\\f.dll", L"\\\\?\\C:\\f.dll"},
      {L"C:/dir/f.dll", L"\\\\?\\C:\\dir\\f.dll"},
      {L"\\\\server\\share\\f.dll", L"\\\\?\\UNC\\server\\share\\f.dll"},
      // Past the classic limit, where the file calls need the prefix.
      {L"C:\\" + kLong + L"\\f.dll", L"\\\\?\\C:\\" + kLong + L"\\f.dll"},
      {L"C:\\" + kLong + L"\\..\\f.dll", L"\\\\?\\C:\\f.dll"},
      {kLong + L"\\f.dll", L"\\\\?\\" + current + kLong + L"\\f.dll"},
      {L"\\\\server\\share\\" + kLong, L"\\\\?\\UNC\\server\\share\\" + kLong},
      {L"\\\\?\\C:\\" + kLong, L"\\\\?\\C:\\" + kLong},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MakeLongPath(c.path), c.expected) << "path " << c.path;
}

// Wine serves "\\?\UNC\server\share" from the folder dosdevices\unc\server\share
// in its prefix; that folder in Windows form, empty when not under Wine.
std::wstring WineUncFolder() {
  const char* prefix = std::getenv("WINEPREFIX");
  const auto toDos = reinterpret_cast<WCHAR*(CDECL*)(LPCSTR)>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (!prefix || !*prefix || !toDos)
    return {};
  WCHAR* dos = toDos((std::string(prefix) + "/dosdevices/unc").c_str());
  if (!dos)
    return {};
  std::wstring folder = std::wstring(dos) + L"\\";
  HeapFree(GetProcessHeap(), 0, dos);
  return folder;
}

// The share \\quillmark-tests\share, served by Wine; removed afterwards, with
// the unc folder when the test made it.
class UncShareTest : public ::testing::Test {
protected:
  void SetUp() override {
    unc_ = WineUncFolder();
    if (unc_.empty())
      GTEST_SKIP() << "only Wine lets a test serve a share from a folder";
    madeUnc_ = CreateDirectoryW(unc_.c_str(), nullptr);
    server_ = unc_ + L"quillmark-tests\\";
    CreateDirectoryW(server_.c_str(), nullptr);
    EmptyDirectory(server_);
    ASSERT_TRUE(CreateDirectoryW((server_ + L"share").c_str(), nullptr));
  }
  void TearDown() override {
    if (unc_.empty())
      return;
    EmptyDirectory(server_);
    RemoveDirectoryW(server_.c_str());
    if (madeUnc_)
      RemoveDirectoryW(unc_.c_str());
  }
  bool IsFolder(const std::wstring& path) const {
    const DWORD attributes = GetFileAttributesW((server_ + path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  std::wstring unc_;
  std::wstring server_;
  bool madeUnc_ = false;
};

// The server and share are the root of a UNC path, whatever the case of
// "UNC": folders are made below the share, never in its place.
TEST_F(UncShareTest, MakeDirectoryTreeStopsAtTheShare) {
  for (const std::wstring unc : {L"UNC", L"unc"}) {
    const std::wstring server = L"\\\\?\\" + unc + L"\\quillmark-tests\\";
    EXPECT_TRUE(MakeDirectoryTree(server + L"share\\" + unc + L"\\below").ok()) << unc;
    EXPECT_TRUE(IsFolder(L"share\\" + unc + L"\\below")) << unc;
    EXPECT_TRUE(MakeDirectoryTree(server + L"share\\").ok()) << unc;

    EXPECT_EQ(MakeDirectoryTree(server + L"missing\\below").error(),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND))
        << unc;
    EXPECT_EQ(MakeDirectoryTree(server + L"missing").error(),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND))
        << unc;
    EXPECT_FALSE(IsFolder(L"missing")) << unc;
  }
}

TEST(LongPathTest, ProfileFunctionsTakeOnlyShortPlainPaths) {
  const struct {
    std::wstring path;
    bool fits;
  } cases[] = {
      {L"C:\\" + std::wstring(MAX_PATH - 4, L'x'), true},
      {L"C:\\" + std::wstring(MAX_PATH - 3, L'x'), false},
      {L"\\\\?\\C:\\x.ini", false},
      {L"\\\\?\\c:\\x.ini", false},
      {L"x.ini", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitsProfileFunctions(c.path), c.fits) << "path " << c.path;
}

} // namespace
