#include "tools/qmtool/CommandLine.h"

#include "QuillmarkVersion.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_files;

namespace {

// What qmtool wrote, as the bytes that leave the process.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

ToolRun RunTool(const std::vector<std::wstring>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunQmtool(args, out, err);
  return {status, out.str(), err.str()};
}

std::string Narrow(const std::wstring& ascii) {
  return std::string(ascii.begin(), ascii.end());
}

std::string Joined(const std::vector<std::wstring>& args) {
  std::string joined = "qmtool";
  for (const std::wstring& arg : args)
    joined += " " + Narrow(arg);
  return joined;
}

TEST(QmtoolCommandLineTest, HelpGoesToStandardOutputAndNamesTheExitStatus) {
  const struct {
    std::vector<std::wstring> args;
    const char* starts;
  } cases[] = {
      {{L"--help"}, "usage: qmtool COMMAND"},
      {{L"-h"}, "usage: qmtool COMMAND"},
      {{L"--help", L"match"}, "usage: qmtool COMMAND"},
      {{L"match", L"--help"}, "usage: qmtool match [-s] PATTERN"},
      {{L"match", L"-h", L"x"}, "usage: qmtool match [-s] PATTERN"},
      {{L"jobs", L"-h"}, "usage: qmtool jobs MODULEDIR"},
      {{L"machine-id", L"--help"}, "usage: qmtool machine-id"},
      {{L"profile", L"--help"}, "usage: qmtool profile MODULEDIR"},
      {{L"version", L"-h"}, "usage: qmtool version FILE"},
      {{L"scan-preview", L"--help"}, "usage: qmtool scan-preview MODULEDIR"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.args);
    const std::string shown = Joined(c.args);
    EXPECT_EQ(run.status, 0) << shown;
    EXPECT_TRUE(run.out.starts_with(c.starts)) << shown << ":\n" << run.out;
    EXPECT_NE(run.out.find("Exit status: 0 "), std::string::npos) << shown << ":\n" << run.out;
    EXPECT_EQ(run.err, "") << shown;
  }
}

TEST(QmtoolCommandLineTest, VersionIsTheProjectVersion) {
  const ToolRun run = RunTool({L"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "qmtool " + Narrow(QuillmarkVersion) + "\n");
  EXPECT_TRUE(std::regex_match(Narrow(QuillmarkVersion), std::regex(R"(\d+\.\d+\.\d+)")))
      << Narrow(QuillmarkVersion);
  EXPECT_EQ(run.err, "");
}

TEST(QmtoolCommandLineTest, BadCommandLineGivesTheUsageOnStandardError) {
  const struct {
    std::vector<std::wstring> args;
    const char* says;
  } cases[] = {
      {{}, "usage: qmtool COMMAND"},
      {{L"nosuch"}, "qmtool: unknown command 'nosuch'\nusage: qmtool COMMAND"},
      {{L"--nosuch"}, "qmtool: unknown option '--nosuch'\nusage: qmtool COMMAND"},
      {{L"jobs"}, "usage: qmtool jobs MODULEDIR"},
      {{L"match", L"x"}, "usage: qmtool match"},
      {{L"machine-id", L"extra"}, "usage: qmtool machine-id"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, 2) << Joined(c.args);
    EXPECT_EQ(run.out, "") << Joined(c.args);
    EXPECT_TRUE(run.err.starts_with(c.says)) << Joined(c.args) << ":\n" << run.err;
  }
}

TEST(QmtoolCommandLineTest, TheCommandsStatusAndOutputPassThrough) {
  const ToolRun matched = RunTool({L"match", L"b", L"abc"});
  EXPECT_EQ(matched.status, 0);
  EXPECT_EQ(matched.out, "match 1 2\n");
  const ToolRun broken = RunTool({L"match", L"[z-a]", L"abc"});
  EXPECT_EQ(broken.status, 2);
  EXPECT_EQ(broken.out, "error BadRange\n");
  EXPECT_EQ(broken.err, "qmtool match: the pattern does not compile: BadRange\n");
}

TEST(QmtoolCommandLineTest, NonAsciiNamesLeaveAsUtf8) {
  // "café 中" in UTF-8.
  const std::string utf8Name = "caf\xC3\xA9 \xE4\xB8\xAD";
  const std::wstring module = FreshFolder(L"caf\u00E9 \u4E2D");
  ASSERT_TRUE(CreateDirectoryW((module + L"ReportJobs").c_str(), nullptr));

  const ToolRun listed = RunTool({L"jobs", module});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find(utf8Name + "\\ReportJobs\\"), std::string::npos) << listed.out;

  const ToolRun missing = RunTool({L"profile", module + L"\u00E9"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(utf8Name + "\\\xC3\xA9\\ is not a folder"), std::string::npos)
      << missing.err;
}

} // namespace
