#include "platform/FileOperations.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

using namespace quillmark;

using namespace testing_files;

namespace {

// Nine levels of forty characters below a fresh folder: past 300 characters.
std::wstring DeepPath(const std::wstring& folder) {
  std::wstring path = folder;
  for (wchar_t level = L'a'; level <= L'i'; ++level)
    path += std::wstring(40, level) + L"\\";
  return path;
}

bool IsDirectory(const std::wstring& path) {
  const Result<WIN32_FILE_ATTRIBUTE_DATA> data = FileAttributes(path);
  return data.ok() && (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> ReadAll(const std::wstring& path) {
  ScopedFile file = OpenFile(path, L"rb");
  if (!file)
    return std::nullopt;
  std::string text;
  char chunk[256];
  size_t read = 0;
  while ((read = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0)
    text.append(chunk, read);
  return text;
}

bool WriteAll(const std::wstring& path, const std::string& text) {
  ScopedFile file = OpenFile(path, L"wb");
  return file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() &&
         std::fclose(file.release()) == 0;
}

class FileOperationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = FreshFolder(L"file operations");
    deep_ = DeepPath(folder_);
    ASSERT_GT(deep_.size(), 300u);
  }
  std::wstring folder_;
  std::wstring deep_;
};

TEST_F(FileOperationsTest, MakesEveryMissingLevelOfALongDirectory) {
  EXPECT_TRUE(MakeDirectoryTree(deep_).ok());
  EXPECT_TRUE(IsDirectory(deep_));
  // Each level is named in full, not cut at the classic limit.
  EXPECT_EQ(DirectoryNames(deep_.substr(0, deep_.size() - 41)),
            std::vector<std::wstring>{std::wstring(40, L'i')});

  // An existing directory, given with or without its trailing backslash.
  EXPECT_TRUE(MakeDirectoryTree(deep_).ok());
  EXPECT_TRUE(MakeDirectoryTree(deep_.substr(0, deep_.size() - 1)).ok());

  // Deleted again, in part: the missing levels are made anew.
  const std::wstring level8 = deep_.substr(0, deep_.size() - 41);
  ASSERT_TRUE(RemoveDirectoryW((L"\\\\?\\" + deep_).c_str()));
  ASSERT_TRUE(RemoveDirectoryW((L"\\\\?\\" + level8).c_str()));
  EXPECT_TRUE(MakeDirectoryTree(deep_).ok());
  EXPECT_TRUE(IsDirectory(deep_));
}

TEST_F(FileOperationsTest, AFileInTheWayOfALevelIsAnError) {
  const std::wstring blocked = folder_ + L"blocked";
  ASSERT_TRUE(WriteTextFile(blocked));
  EXPECT_EQ(MakeDirectoryTree(blocked + L"\\below\\").error(),
            static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(MakeDirectoryTree(blocked).error(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(FileExists(blocked));
}

TEST_F(FileOperationsTest, CreateCopyRenameAndDeleteInALongDirectory) {
  ASSERT_TRUE(MakeDirectoryTree(deep_).ok());
  const std::wstring job = deep_ + L"20090315120000#Alive.report";
  const std::wstring other = deep_ + L"other.report";

  EXPECT_TRUE(CreateNewFile(job).ok());
  ASSERT_TRUE(WriteAll(other, "content"));
  // An existing file is never emptied.
  EXPECT_EQ(CreateNewFile(other).error(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadAll(other), "content");

  ASSERT_TRUE(FileAttributes(other).ok());
  EXPECT_EQ(FileAttributes(other)->nFileSizeLow, 7u);
  EXPECT_TRUE(CopyFileContent(other, job).ok());
  EXPECT_EQ(ReadAll(job), "content");

  // A plain rename never replaces; the replacing one does, in one step.
  ASSERT_TRUE(WriteAll(other, "newer"));
  EXPECT_FALSE(RenameFile(other, job).ok());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(RenameFileReplacing(other, job).ok());
  EXPECT_EQ(ReadAll(job), "newer");
  EXPECT_FALSE(FileAttributes(other).ok());
  EXPECT_TRUE(RenameFile(job, other).ok());

  EXPECT_TRUE(RemoveFile(other).ok());
  EXPECT_FALSE(FileAttributes(other).ok());
  EXPECT_FALSE(RemoveFile(other).ok());
  EXPECT_TRUE(DirectoryNames(deep_).empty());
}

// A hand-in may be read-only and old. A copy that kept either could never be
// marked, or would look like a draft its writer abandoned long ago.
TEST_F(FileOperationsTest, CopyIsAPlainFileMadeNowWithTheSourceBytes) {
  const std::wstring source = folder_ + L"Install.ini";
  const std::string content = "[Pym]\r\nInstalled=1\r\n";
  ASSERT_TRUE(WriteTextFile(source, content));
  ASSERT_TRUE(SetFileTimes(source, LocalTime(2009, 3, 15)));
  ASSERT_TRUE(SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
  // A read-only draft that an earlier copy left where the next one goes.
  const std::wstring leftover = folder_ + L"leftover.partial";
  ASSERT_TRUE(WriteTextFile(leftover, "an earlier, longer copy"));
  ASSERT_TRUE(SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_READONLY));

  const uint64_t earliest = AMinuteAgo();
  for (const std::wstring& copy : {folder_ + L"new.partial", leftover}) {
    SCOPED_TRACE(testing::Message() << copy);
    ASSERT_TRUE(CopyFileContent(source, copy).ok());
    EXPECT_EQ(ReadAll(copy), content);
    const Result<WIN32_FILE_ATTRIBUTE_DATA> data = FileAttributes(copy);
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(data->dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_GE(Ticks(data->ftCreationTime), earliest);
    EXPECT_GE(Ticks(data->ftLastWriteTime), earliest);
  }
}

// The counter file is read and written in the run-time library's UTF-8 mode,
// which must take the long form as the system calls do.
TEST_F(FileOperationsTest, OpensFilesInTextModesInALongDirectory) {
  ASSERT_TRUE(MakeDirectoryTree(deep_).ok());
  const std::wstring counter = deep_ + L"itemsReportedYet";
  {
    ScopedFile file = OpenFile(counter, L"w+,ccs=UTF-8");
    ASSERT_TRUE(file);
    std::fwprintf(file.get(), L"%d\n", 7);
  }
  EXPECT_EQ(ReadAll(counter), "\xEF\xBB\xBF"
                              "7\r\n");
  errno = 0;
  EXPECT_FALSE(OpenFile(deep_ + L"missing", L"r,ccs=UTF-8"));
  EXPECT_EQ(errno, ENOENT);
}

// Whatever form a caller names a file in, the long form handed to the system
// names the same file.
TEST_F(FileOperationsTest, EveryFormOfAPathNamesTheSameFile) {
  ASSERT_TRUE(MakeDirectoryTree(deep_).ok());
  const std::wstring file = deep_ + L"job.report";
  std::wstring slashes = file;
  std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
  const std::wstring forms[] = {
      file,
      L"\\\\?\\" + file,
      slashes,
      deep_ + L"..\\" + deep_.substr(deep_.size() - 41) + L"job.report",
  };
  for (const std::wstring& form : forms) {
    SCOPED_TRACE(testing::Message() << "path " << form);
    ASSERT_TRUE(CreateNewFile(form).ok());
    EXPECT_EQ(DirectoryNames(deep_), std::vector<std::wstring>{L"job.report"});
    EXPECT_TRUE(FileAttributes(form).ok());
    EXPECT_TRUE(RemoveFile(form).ok());
    EXPECT_TRUE(DirectoryNames(deep_).empty());
  }
}

} // namespace
