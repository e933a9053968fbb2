#include "tools/qmtool/MatchCommand.h"
#include "tests/tools/CommandRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

CommandResult RunMatch(const std::vector<std::wstring>& args) {
  return RunCommand(RunMatchCommand, args);
}

// A batch file with the given bytes, removed when the test ends.
class BatchFile {
public:
  explicit BatchFile(const std::string& bytes) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            (std::string("qmtool_match_") + test->name() + ".txt");
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~BatchFile() { std::filesystem::remove(path_); }
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;
  std::wstring Path() const { return path_.wstring(); }

private:
  std::filesystem::path path_;
};

TEST(MatchCommandTest, CommandLinePrintsOneLinePerSubject) {
  const CommandResult insensitive =
      RunMatch({LR"(\.report$)", L"A.REPORT", L"a.report.tmp", L".Report"});
  EXPECT_EQ(insensitive.status, 0);
  EXPECT_EQ(insensitive.out, L"match 1 8\nnomatch\nmatch 0 7\n");

  EXPECT_EQ(RunMatch({L"-s", L"ABC", L"xabc", L"xABC"}).out, L"nomatch\nmatch 1 4\n");
  EXPECT_EQ(RunMatch({L"[]", L"x", L"y"}).out, L"error 6\nerror 6\n");
  // Offsets count UTF-16 units, whatever the width of wchar_t.
  EXPECT_EQ(RunMatch({L"x", L"\U0001F600x"}).out, L"match 2 3\n");
}

TEST(MatchCommandTest, UnusableCommandLine) {
  for (const auto& args : std::vector<std::vector<std::wstring>>{
           {}, {L"a"}, {L"-s", L"a"}, {L"--batch"}, {L"--batch", L"a", L"b"}}) {
    const CommandResult run = RunMatch(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(L"usage"), std::wstring::npos);
  }
}

TEST(MatchCommandTest, BatchDecodesEscapesAndSkipsComments) {
  const BatchFile file("\xEF\xBB\xBF"
                       "# mode, pattern, subject\r\n"
                       "\r\n"
                       "i\t\\.report$\tJOB.REPORT\r\n"
                       "s\t\\.report$\tJOB.REPORT\n"
                       "s\t[%t]\ta%tb\n"
                       "s\t\\n$\tx%r%n\n"
                       "s\t%%\t100%%\n"
                       "s\t[%u00e4-%u00e9]\tx%u00E9\n"
                       "s\t\xC3\xA9\t\xF0\x9F\x98\x80\xC3\xA9\n"
                       "s\t\t\n"
                       "i\t[a-\tb\n"
                       "  \t \n"
                       "s\t!\tx");
  const CommandResult run = RunMatch({L"--batch", file.Path()});
  EXPECT_EQ(run.status, 0) << std::string(run.err.begin(), run.err.end());
  EXPECT_EQ(run.out, L"match 3 10\n"
                     L"nomatch\n"
                     L"match 1 2\n"
                     L"match 1 3\n"
                     L"match 3 4\n"
                     L"match 1 2\n"
                     L"match 2 3\n"
                     L"match 0 0\n"
                     L"error 4\n"
                     L"nomatch\n");
  EXPECT_TRUE(run.err.empty());
}

TEST(MatchCommandTest, MalformedBatchLineStopsWithItsNumber) {
  const struct {
    std::string line;
    const wchar_t* problem;
  } cases[] = {
      {"x\ta\ta", L"MODE"},
      {"i\ta", L"MODE<TAB>PATTERN<TAB>SUBJECT"},
      {"i\ta\tb\tc", L"MODE<TAB>PATTERN<TAB>SUBJECT"},
      {"i\t%q\ta", L"escape"},
      {"i\ta\t%u12", L"escape"},
      {"i\ta\t%u0000", L"escape"},
      {"i\ta\ta%", L"escape"},
      {"i\ta\t\xC3", L"UTF-8"},
      {"i\ta\t\xC0\xAF", L"UTF-8"},
      {"i\ta\t\xED\xA0\x80", L"UTF-8"},
  };
  for (const auto& c : cases) {
    const BatchFile file("s\ta\ta\n# next\n" + c.line + "\ns\ta\ta\n");
    const CommandResult run = RunMatch({L"--batch", file.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, L"match 0 1\n");
    EXPECT_NE(run.err.find(L":3: "), std::wstring::npos);
    EXPECT_NE(run.err.find(c.problem), std::wstring::npos) << std::string(c.line);
  }
}

TEST(MatchCommandTest, MissingBatchFile) {
  const auto missing = std::filesystem::temp_directory_path() / "qmtool_match_missing.txt";
  const CommandResult run = RunMatch({L"--batch", missing.wstring()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find(L"cannot read"), std::wstring::npos);
}

} // namespace
