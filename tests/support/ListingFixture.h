// A fresh folder for the tests that list a directory, and the layouts they
// list in it.
#pragma once

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testing_files {

class ListingFixture : public ::testing::Test {
protected:
  using Names = std::vector<std::wstring>;

  // The plain files WritePlainFilesBesideAFolder makes, sorted.
  inline static const Names kPlainFiles = {L"A.REPORT", L"b.report", L"c.report.tmp",
                                           L"e.completed"};

  void SetUp() override { folder_ = FreshFolder(L"listing"); }

  static Names Sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  // The fresh folder's path without its trailing backslash.
  std::wstring FolderWithoutBackslash() const { return folder_.substr(0, folder_.size() - 1); }

  // kPlainFiles, and a folder named as a report would be, which no listing
  // may give.
  void WritePlainFilesBesideAFolder() const {
    for (const std::wstring& name : kPlainFiles)
      ASSERT_TRUE(WriteTextFile(folder_ + name));
    ASSERT_TRUE(CreateDirectoryW((folder_ + L"d.report").c_str(), nullptr));
  }

  // Folders nested in the fresh one past the classic path limit, the deepest
  // (deep_, with a trailing backslash) holding the empty file `name`.
  void MakeDeepFolderHolding(const std::wstring& name) {
    deep_ = folder_;
    while (deep_.size() < 2 * MAX_PATH) {
      deep_ += std::wstring(40, L'n') + L"\\";
      ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep_).c_str(), nullptr));
    }
    ASSERT_TRUE(WriteTextFile(L"\\\\?\\" + deep_ + name));
  }

  std::wstring folder_;
  std::wstring deep_;
};

} // namespace testing_files
