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
  EXPECT_EQ(RunMatch({L"[]", L"x", L"y"}).out, L"error EmptySet\nerror EmptySet\n");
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

// As grep: 0 when any subject matched, 1 when none did, 2 when a pattern does
// not compile, which standard error names.
TEST(MatchCommandTest, ExitStatusSaysWhetherAnythingMatched) {
  const struct {
    std::vector<std::wstring> args;
    int status;
    const wchar_t* out;
    const wchar_t* err;
  } cases[] = {
      {{L"b", L"abc"}, 0, L"match 1 2\n", L""},
      {{L"z", L"abc"}, 1, L"nomatch\n", L""},
      {{L"b", L"xyz", L"abc"}, 0, L"nomatch\nmatch 1 2\n", L""},
      {{L"-s", L"B", L"abc", L"b"}, 1, L"nomatch\nnomatch\n", L""},
      {{L"[z-a]", L"abc"},
       2,
       L"error BadRange\n",
       L"qmtool match: the pattern does not compile: BadRange\n"},
      {{L"-s", L"(a?)*", L"a", L"b"},
       2,
       L"error EmptyRepeat\nerror EmptyRepeat\n",
       L"qmtool match: the pattern does not compile: EmptyRepeat\n"},
  };
  for (const auto& c : cases) {
    const CommandResult run = RunMatch(c.args);
    EXPECT_EQ(run.status, c.status) << std::string(c.args[0].begin(), c.args[0].end());
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }

  const struct {
    std::string lines;
    int status;
  } batches[] = {
      {"i\tb\tabc\ni\tz\tabc\n", 0},
      {"i\tz\tabc\ns\tB\tb\n", 1},
      {"# nothing to try\n", 1},
      {"i\tb\tabc\ni\t[z-a]\tabc\n", 2},
  };
  for (const auto& batch : batches) {
    const BatchFile file(batch.lines);
    EXPECT_EQ(RunMatch({L"--batch", file.Path()}).status, batch.status) << batch.lines;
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
  EXPECT_EQ(run.status, 2) << "a pattern does not compile";
  EXPECT_EQ(run.out, L"match 3 10\n"
                     L"nomatch\n"
                     L"match 1 2\n"
                     L"match 1 3\n"
                     L"match 3 4\n"
                     L"match 1 2\n"
                     L"match 2 3\n"
                     L"match 0 0\n"
                     L"error MissingCloseBracket\n"
                     L"nomatch\n");
  EXPECT_EQ(run.err, L"qmtool match: " + file.Path() +
                         L":11: the pattern does not compile: MissingCloseBracket\n");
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
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, L"match 0 1\n");
    EXPECT_NE(run.err.find(L":3: "), std::wstring::npos);
    EXPECT_NE(run.err.find(c.problem), std::wstring::npos) << std::string(c.line);
  }
}

TEST(MatchCommandTest, MissingBatchFile) {
  const auto missing = std::filesystem::temp_directory_path() / "qmtool_match_missing.txt";
  const CommandResult run = RunMatch({L"--batch", missing.wstring()});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find(L"cannot read"), std::wstring::npos);
}

} // namespace
