#include "producers/JobProducer.h"
#include "ProducerTestSupport.h"
#include "producers/AliveProducer.h"
#include "producers/InstallProducer.h"
#include "producers/ScanProducer.h"
#include "producers/UserProfileProducer.h"

#include <string>
#include <typeinfo>
#include <vector>

using namespace quillmark;

using namespace testing_files;

namespace {

// Records each call as "<name><pass>" and finishes on the passes it is given.
class RecordingProducer : public ProducerBase {
public:
  RecordingProducer(std::string name, std::vector<uint32_t> finishOn, std::vector<std::string>& log)
      : name_(std::move(name)), finishOn_(std::move(finishOn)), log_(log) {}
  ProducerResult Produce(uint32_t pass, const ProducerContext&) override {
    log_.push_back(name_ + std::to_string(pass));
    return std::ranges::find(finishOn_, pass) != finishOn_.end() ? ProducerResult::Finished
                                                                 : ProducerResult::Keep;
  }

private:
  std::string name_;
  std::vector<uint32_t> finishOn_;
  std::vector<std::string>& log_;
};

class JobProducerTest : public ProducerTest {
protected:
  void RunPassNumber(JobProducer& producer, uint32_t pass,
                     const CancellationToken& cancel = NeverCancelled()) {
    producer.RunPass(pass, Context(cancel));
  }

  std::vector<std::string> Kinds(const JobProducer& producer) const {
    std::vector<std::string> kinds;
    for (const auto& p : producer.Producers()) {
      const ProducerBase& named = *p;
      kinds.push_back(typeid(named).name());
    }
    return kinds;
  }
};

TEST_F(JobProducerTest, FinishedProducersLetTheOthersRunAndAreRemovedAfterThePass) {
  std::vector<std::string> log;
  JobProducer::ProducerList list;
  list.push_back(std::make_unique<RecordingProducer>("a", std::vector<uint32_t>{1}, log));
  list.push_back(std::make_unique<RecordingProducer>("b", std::vector<uint32_t>{}, log));
  list.push_back(std::make_unique<RecordingProducer>("c", std::vector<uint32_t>{1, 2}, log));
  JobProducer producer(std::move(list));

  RunPassNumber(producer, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "c1"}));
  EXPECT_EQ(producer.Producers().size(), 1u);
  RunPassNumber(producer, 2);
  RunPassNumber(producer, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "c1", "b2", "b3"}));
}

// Install, Scan, Alive and UserProfile on passes 1, 2, 3 and 45 of a day with
// a scan result file and no installation record.
TEST_F(JobProducerTest, PassesOneTwoThreeAndFortyFive) {
  const std::vector<std::string> all = {typeid(InstallProducer).name(), typeid(ScanProducer).name(),
                                        typeid(AliveProducer).name(),
                                        typeid(UserProfileProducer).name()};
  ASSERT_TRUE(WriteTextFile(ScanResultPath(), std::string(1000, 'x')));

  // Made on the first pass, the set has checked for today's heartbeat already.
  JobProducer producer(Context());
  EXPECT_EQ(Kinds(producer), all);
  EXPECT_EQ(JobNames(), std::vector<std::wstring>{L"20091106100000#Alive.report"});
  RunPassNumber(producer, 1);
  EXPECT_EQ(JobNames(), std::vector<std::wstring>{L"20091106100000#Alive.report"});
  EXPECT_FALSE(FileExists(RecordPath()));

  clock_.Set(LocalTime(2009, 11, 6, 10, 1, 0));
  RunPassNumber(producer, 2);
  EXPECT_EQ(JobNames(), (std::vector<std::wstring>{L"20091106100000#Alive.report",
                                                   L"20091106100100#Install.report"}));
  EXPECT_EQ(Kinds(producer), (std::vector<std::string>(all.begin() + 1, all.end())));

  // Pass 3: the heartbeat of today is there already; nothing else is due.
  clock_.Set(LocalTime(2009, 11, 6, 10, 2, 0));
  RunPassNumber(producer, 3);
  EXPECT_EQ(JobNames().size(), 2u);

  clock_.Set(LocalTime(2009, 11, 6, 10, 44, 0));
  RunPassNumber(producer, 45);
  EXPECT_EQ(JobNames(), (std::vector<std::wstring>{
                            L"20091106100000#Alive.report", L"20091106100100#Install.report",
                            L"20091106104400#Scan.report", L"20091106104400#UserProfile.report"}));
  EXPECT_EQ(Kinds(producer),
            (std::vector<std::string>{typeid(ScanProducer).name(), typeid(AliveProducer).name()}));
}

TEST_F(JobProducerTest, StoppedWorkerQueuesDeletesAndMarksNothing) {
  Drop({L"20091105080000#UserProfile.report"});
  ASSERT_TRUE(WriteTextFile(ScanResultPath(), "findings"));
  CancellationToken token;
  token.Cancel();

  JobProducer producer(Context(token));
  for (uint32_t pass : {1u, 2u, 3u, 5u, 9u})
    RunPassNumber(producer, pass, token);
  EXPECT_EQ(JobNames(), std::vector<std::wstring>{L"20091105080000#UserProfile.report"});
  EXPECT_FALSE(FileExists(RecordPath()));
  // Nothing was done, so every producer stays for a later start.
  EXPECT_EQ(producer.Producers().size(), 4u);
}

} // namespace
