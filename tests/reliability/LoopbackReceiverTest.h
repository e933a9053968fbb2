// A fixture for tests whose hosts report to a loopback receiver.
#pragma once

#include "BuiltReportServer.h"

#include <gtest/gtest.h>

#include <optional>

// `receiver` answers 200 at the DLL's report server; the test is skipped when
// the DLL reports to another machine.
class LoopbackReceiverTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!BuiltForLoopback())
      GTEST_SKIP() << "Quillmark.dll does not report to this machine";
    ASSERT_TRUE(ListenAtReportServer(receiver)) << "the report server's port stays busy";
  }

  std::optional<testing_http::LoopbackHttpServer> receiver;
};
