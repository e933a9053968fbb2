#include "component/Environment.h"
#include "component/ProcessState.h"
#include "component/Worker.h"
#include "producers/JobProducer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFiles.h"
#include "tests/component/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;
using namespace testing_http;

namespace {

constexpr wchar_t kMachineUuid[] = L"0A1B2C3D4E5F60718293A4B5C6D7E8F9";

// The worker's producer step over the process's job directory, with the
// product's files that the producers watch removed and no producer set yet.
class ProducerPassTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(process_->jobDirectory, TestJobDirectory());
    FreshJobDirectory();
    DeleteFileW((process_->moduleDirectory + L"RecordConfig.ini").c_str());
    DeleteFileW((process_->moduleDirectory + L"ScanResult.xml").c_str());
    process_->machineUuid = kMachineUuid;
  }

  void TearDown() override { FreshJobDirectory(); }

  std::vector<std::wstring> JobNames() const { return DirectoryNames(TestJobDirectory()); }

  const std::shared_ptr<FixedClock> clock_ =
      std::make_shared<FixedClock>(LocalTime(2009, 11, 6, 10, 0, 0));
  const std::shared_ptr<ProcessState> process_ = FreshProcess();
};

// The worker's producer step makes the process's one set on the first pass
// and keeps it; what the producers queue is delivered in the same pass.
TEST_F(ProducerPassTest, WorkerPassesRunTheProcesssInstance) {
  LoopbackHttpServer server;
  auto environment = std::make_shared<Environment>();
  environment->clock = clock_;
  environment->reportServer = {L"127.0.0.1", server.Port()};

  ReporterState state(environment);
  ASSERT_TRUE(RunPass(*process_, state));
  ASSERT_NE(process_->jobProducer, nullptr);
  const JobProducer* first = process_->jobProducer.get();
  EXPECT_EQ(process_->producerPassNumber, 1u);

  // The next producer pass is pass 2.
  clock_->Set(LocalTime(2009, 11, 6, 10, 1, 0));
  process_->producerElapsedMs = 0;
  ASSERT_TRUE(RunPass(*process_, state));
  EXPECT_EQ(process_->jobProducer.get(), first);
  EXPECT_EQ(process_->producerPassNumber, 2u);

  std::vector<std::string> lines;
  for (const std::string& request : server.Requests())
    lines.push_back(SplitRequest(request).line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "GET /urlrcv.php?mc=1&sc=9&uuid=0A1B2C3D4E5F60718293A4B5C6D7E8F9"
                       "&ts=2009110610000 HTTP/1.0",
                       "GET /urlrcv.php?mc=1&sc=11&uuid=0A1B2C3D4E5F60718293A4B5C6D7E8F9"
                       "&ts=2009110610010 HTTP/1.0"}));
  EXPECT_EQ(JobNames(), (std::vector<std::wstring>{L"20091106100000#Alive.completed",
                                                   L"20091106100100#Install.completed"}));
}

} // namespace
