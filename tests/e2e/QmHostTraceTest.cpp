// qmhost's --trace: the capture itself is tested in tools_tests; here the
// host shows the component's own trace lines and still drives the reporter.
#include "E2eSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(QmHostTest, RunsTheReporterWithTheTraceOn) {
  const ProcessResult run = RunProcess(TestFolder() + L"qmhost.exe",
                                       L"qmhost run --trace --seconds 1 --dispatch", TestFolder());
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output.find("usage:"), std::string::npos) << run.output;
  for (const char* line : {"Start -> 0x00000000", "Notify(DispatchNow) -> 0x00000000",
                           "Stop -> 0x00000000", "Release -> 0"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << " missing in:\n" << run.output;
}

TEST(QmHostTest, TheTraceShowsAFailingKindOnceAndNotOncePerPass) {
  // Nothing listens on the report server's port during this test: each pass
  // tries the heartbeat again and fails the same way.
  const std::wstring handedIn = TestFolder() + L"trace-hand-in\\";
  CreateDirectoryW(handedIn.c_str(), nullptr);
  ASSERT_TRUE(WriteWholeFile(handedIn + L"Alive.report", ""));
  const ProcessResult run = RunProcess(
      TestFolder() + L"qmhost.exe",
      L"qmhost run --trace --seconds 4 --jobfile \"" + handedIn + L"Alive.report\"", TestFolder());
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  const std::string line = "trace: Quillmark: Alive jobs failing: error 12029";
  const size_t first = run.output.find(line);
  ASSERT_NE(first, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(line, first + 1), std::string::npos) << "written twice:\n"
                                                                 << run.output;
}

} // namespace
