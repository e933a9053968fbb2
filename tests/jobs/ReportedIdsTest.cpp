/*
 * Tests the counter file of reported IDs through ReadReportedIds and WriteReportedIds. Reading
 * returns the numbers in ascending order, stops at the first text that is no number, and reports
 * Read, Missing or Failed. In each case it replaces the caller's vector rather than appending to
 * it. Writing puts a UTF-8 byte-order mark first and one number per CRLF line. On failure or
 * cancellation, the earlier file is left unchanged and no other file is left in the folder.
 */
#include "jobs/ReportedIds.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace quillmark;

using namespace testing_files;

namespace {

// The UTF-8 byte-order mark, which the writer puts first and the reader skips.
constexpr char kBom[] = "\xEF\xBB\xBF";

TEST(ReportedIdsTest, ReadsTheNumbersAscendingUpToTheFirstText) {
  const std::wstring path = FreshFolder(L"counter") + L"itemsReportedYet";
  const struct {
    std::string content;
    std::vector<int32_t> expected;
  } cases[] = {
      {std::string(kBom) + "3\r\n7\r\n9\r\n", {3, 7, 9}},
      {"9\n3\n7", {3, 7, 9}},
      {std::string(kBom), {}},
      {"", {}},
      {"  -4 \t 12\r\n\r\n5", {-4, 5, 12}},
      // Numbers are read with "%i": 0x for hexadecimal, a leading 0 for octal.
      {"0x10\r\n010\r\n", {8, 16}},
      {"5\r\nabc\r\n7\r\n", {5}},
      {"5\r\n12abc\r\n7\r\n", {5, 12}},
      // A number beyond 32 bits is held at the nearest limit.
      {"99999999999\r\n-99999999999\r\n", {-2147483647 - 1, 2147483647}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    ASSERT_TRUE(WriteTextFile(path, c.content));
    // Seeded with values found in no expected list, so a reader that appended instead of replacing
    // would fail every case.
    std::vector<int32_t> ids = {100, 200};
    // Text after some numbers still counts as Read: "5\r\nabc\r\n7" stops at "abc" and gives only
    // {5}.
    EXPECT_EQ(ReadReportedIds(path, ids), CounterFileRead::Read);
    EXPECT_EQ(ids, c.expected);
  }
}

TEST(ReportedIdsTest, MissingAndUnreadableFilesAreTold) {
  const std::wstring folder = FreshFolder(L"counter");
  std::vector<int32_t> ids = {1};
  EXPECT_EQ(ReadReportedIds(folder + L"itemsReportedYet", ids), CounterFileRead::Missing);
  EXPECT_TRUE(ids.empty());

  const std::wstring path = folder + L"itemsReportedYet";
  ASSERT_TRUE(WriteTextFile(path, "1\r\n"));
  // With share mode 0 no other open can succeed, so the read fails with Failed and an empty vector
  // rather than Missing.
  const ScopedFileHandle locked(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(locked);
  ids = {1};
  EXPECT_EQ(ReadReportedIds(path, ids), CounterFileRead::Failed);
  EXPECT_TRUE(ids.empty());
}

TEST(ReportedIdsTest, WritesUtf8WithByteOrderMarkAndCrLfAndReadsItBack) {
  const std::wstring folder = FreshFolder(L"counter");
  const std::wstring path = folder + L"itemsReportedYet";
  ASSERT_TRUE(WriteTextFile(path, "1\r\n2\r\n3\r\n"));
  // A negative value, zero, a duplicate and INT32_MAX show that the writer keeps the values, their
  // order and their repeats exactly as given.
  const std::vector<int32_t> ids = {-7, 0, 12, 12, 2147483647};

  ASSERT_TRUE(WriteReportedIds(path, ids).ok());
  EXPECT_EQ(ReadTextFile(path), std::string(kBom) + "-7\r\n0\r\n12\r\n12\r\n2147483647\r\n");
  // Only the target name remains, so no temporary file from the write is left behind.
  EXPECT_EQ(DirectoryNames(folder), std::vector<std::wstring>{L"itemsReportedYet"});
  std::vector<int32_t> read;
  EXPECT_EQ(ReadReportedIds(path, read), CounterFileRead::Read);
  EXPECT_EQ(read, ids);

  ASSERT_TRUE(WriteReportedIds(path, {}).ok());
  EXPECT_EQ(ReadTextFile(path), std::string(kBom));
}

TEST(ReportedIdsTest, FailedWriteLeavesTheOldFileWhole) {
  const std::wstring folder = FreshFolder(L"counter");
  // A missing parent folder makes the write fail without creating anything.
  EXPECT_FALSE(WriteReportedIds(folder + L"missing\\itemsReportedYet", {1}).ok());

  const std::wstring path = folder + L"itemsReportedYet";
  ASSERT_TRUE(WriteTextFile(path, "1\r\n"));
  {
    // FILE_SHARE_READ alone lets others read but not write or delete, so the replacement is
    // refused and the old content must survive.
    const ScopedFileHandle locked(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(locked);
    EXPECT_FALSE(WriteReportedIds(path, {1, 2}).ok());
  }
  EXPECT_EQ(ReadTextFile(path), std::string("1\r\n"));
  EXPECT_EQ(DirectoryNames(folder), std::vector<std::wstring>{L"itemsReportedYet"});

  // A stopped worker replaces nothing.
  CancellationToken stopped;
  stopped.Cancel();
  // A token cancelled beforehand makes the write return ERROR_CANCELLED, and the file and folder
  // stay exactly as they were.
  EXPECT_EQ(WriteReportedIds(path, {1, 2}, stopped).error(), static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_EQ(ReadTextFile(path), std::string("1\r\n"));
  EXPECT_EQ(DirectoryNames(folder), std::vector<std::wstring>{L"itemsReportedYet"});
}

} // namespace
