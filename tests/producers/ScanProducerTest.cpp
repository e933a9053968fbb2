#include "producers/ScanProducer.h"
#include "ProducerTestSupport.h"

#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;

namespace {

// One pass: the scan result file as it is then (size -1: no file) and the
// number of scan jobs queued so far after the pass.
struct Step {
  uint32_t pass;
  int size;
  size_t jobs;
};

class ScanProducerTest : public ProducerTest {
protected:
  void Run(const std::vector<Step>& steps) {
    ScanProducer producer;
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << "pass " << step.pass);
      clock_.Set(LocalTime(2009, 11, 6, 10, static_cast<WORD>(step.pass), 0));
      if (step.size < 0)
        DeleteFileW(ScanResultPath().c_str());
      else
        ASSERT_TRUE(WriteTextFile(ScanResultPath(), std::string(step.size, 'x')));
      EXPECT_EQ(producer.Produce(step.pass, Context()), ProducerResult::Keep);
      EXPECT_EQ(ScanJobs(), step.jobs);
    }
  }

  size_t ScanJobs() const {
    size_t count = 0;
    for (const std::wstring& name : JobNames())
      count += name.ends_with(L"#Scan.report");
    return count;
  }
};

TEST_F(ScanProducerTest, QueuesWhenTheSizeSeenOnEveryFifthPassChanges) {
  Run({{5, 1000, 1},
       {10, 1000, 1},
       {12, 1200, 1},
       {15, 1200, 2},
       {20, -1, 3},
       {25, -1, 3},
       {30, 1200, 4}});
}

TEST_F(ScanProducerTest, NoFileOrAnEmptyOneQueuesNothing) {
  Run({{5, -1, 0}, {10, -1, 0}, {15, 0, 0}, {20, -1, 0}});
}

} // namespace
