#include "platform/LongPath.h"

#include <windows.h>

#include <gtest/gtest.h>

using namespace quillmark;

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
