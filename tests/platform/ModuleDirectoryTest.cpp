/*
 * Checks that GetModuleDirectory returns the path from GetModuleFileNameW, cut just after its last
 * backslash, using a buffer large enough for extended-length paths.
 */
#include "platform/ModulePaths.h"

#include <gtest/gtest.h>

using namespace quillmark;

namespace {

TEST(ModuleDirectoryTest, IsTheFolderOfTheHostExecutableWithATrailingBackslash) {
  std::wstring executable(32768, L'\0');
  executable.resize(
      GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size())));
  ASSERT_FALSE(executable.empty());
  EXPECT_EQ(GetModuleDirectory(), executable.substr(0, executable.find_last_of(L'\\') + 1));
}

} // namespace
