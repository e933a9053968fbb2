#include "tools/qmhost/HostCommandLine.h"

#include "QuillmarkVersion.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

struct Parsed {
  std::variant<HostRun, int> result;
  std::wstring out;
  std::wstring err;
};

Parsed Parse(const std::vector<std::wstring>& args) {
  std::wostringstream out;
  std::wostringstream err;
  auto result = ParseHostCommandLine(args, out, err);
  return {std::move(result), out.str(), err.str()};
}

std::string Joined(const std::vector<std::wstring>& args) {
  std::string joined = "qmhost";
  for (const std::wstring& arg : args)
    joined += " " + std::string(arg.begin(), arg.end());
  return joined;
}

TEST(HostCommandLineTest, RunTakesItsOptionsInOrder) {
  const Parsed plain = Parse({L"run"});
  ASSERT_TRUE(std::holds_alternative<HostRun>(plain.result)) << plain.err;
  EXPECT_EQ(std::get<HostRun>(plain.result).seconds, 10u);
  EXPECT_FALSE(std::get<HostRun>(plain.result).trace);
  EXPECT_TRUE(std::get<HostRun>(plain.result).notifications.empty());

  const Parsed full = Parse({L"run", L"--jobfile", L"C:\\a\\Scan.report", L"--seconds", L"0",
                             L"--dispatch", L"--trace", L"--uninstall", L"--jobfile", L"b"});
  ASSERT_TRUE(std::holds_alternative<HostRun>(full.result)) << full.err;
  const HostRun& run = std::get<HostRun>(full.result);
  EXPECT_EQ(run.seconds, 0u);
  EXPECT_TRUE(run.trace);
  ASSERT_EQ(run.notifications.size(), 4u);
  EXPECT_EQ(run.notifications[0].kind, NotifyKind::JobFile);
  EXPECT_EQ(run.notifications[0].path, L"C:\\a\\Scan.report");
  EXPECT_EQ(run.notifications[1].kind, NotifyKind::DispatchNow);
  EXPECT_EQ(run.notifications[2].kind, NotifyKind::ProductUninstall);
  EXPECT_EQ(run.notifications[3].kind, NotifyKind::JobFile);
  EXPECT_EQ(run.notifications[3].path, L"b");
  EXPECT_TRUE(full.out.empty());
  EXPECT_TRUE(full.err.empty());
}

TEST(HostCommandLineTest, HelpAndVersionGoToStandardOutput) {
  for (const auto& args : std::vector<std::vector<std::wstring>>{
           {L"--help"}, {L"-h"}, {L"run", L"--help"}, {L"run", L"--seconds", L"1", L"-h"}}) {
    const Parsed parsed = Parse(args);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result)) << Joined(args);
    EXPECT_EQ(std::get<int>(parsed.result), 0) << Joined(args);
    EXPECT_TRUE(parsed.out.starts_with(L"usage: qmhost run")) << Joined(args);
    EXPECT_NE(parsed.out.find(L"Exit status: 0 "), std::wstring::npos) << Joined(args);
    EXPECT_TRUE(parsed.err.empty()) << Joined(args);
  }
  const Parsed version = Parse({L"--version"});
  ASSERT_TRUE(std::holds_alternative<int>(version.result));
  EXPECT_EQ(std::get<int>(version.result), 0);
  EXPECT_EQ(version.out, std::wstring(L"qmhost ") + QuillmarkVersion + L"\n");
  EXPECT_TRUE(version.err.empty());
}

TEST(HostCommandLineTest, BadCommandLineNamesTheProblemOnStandardError) {
  const struct {
    std::vector<std::wstring> args;
    const wchar_t* problem;
  } cases[] = {
      {{}, L"qmhost: no command\n"},
      {{L"start"}, L"qmhost: unknown command 'start'\n"},
      {{L"run", L"--wait"}, L"qmhost: unknown option '--wait'\n"},
      {{L"run", L"--jobfile"}, L"qmhost: --jobfile needs a path\n"},
      {{L"run", L"--seconds"}, L"qmhost: --seconds needs"},
      {{L"run", L"--seconds", L""}, L"qmhost: --seconds needs"},
      {{L"run", L"--seconds", L"-1"}, L"qmhost: --seconds needs"},
      {{L"run", L"--seconds", L"1.5"}, L"qmhost: --seconds needs"},
      // Seconds whose milliseconds would reach INFINITE, or wrap.
      {{L"run", L"--seconds", L"4294968"}, L"qmhost: --seconds needs"},
      {{L"run", L"--seconds", L"99999999999"}, L"qmhost: --seconds needs"},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result)) << Joined(c.args);
    EXPECT_EQ(std::get<int>(parsed.result), 2) << Joined(c.args);
    EXPECT_TRUE(parsed.out.empty()) << Joined(c.args);
    EXPECT_TRUE(parsed.err.starts_with(c.problem)) << Joined(c.args);
    EXPECT_NE(parsed.err.find(L"usage: qmhost run"), std::wstring::npos) << Joined(c.args);
  }
  const Parsed longest = Parse({L"run", L"--seconds", L"4294967"});
  ASSERT_TRUE(std::holds_alternative<HostRun>(longest.result)) << longest.err;
  EXPECT_EQ(std::get<HostRun>(longest.result).seconds, 4294967u);
}

} // namespace
