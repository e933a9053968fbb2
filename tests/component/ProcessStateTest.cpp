#include "component/ProcessState.h"
#include "producers/JobProducer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quillmark;

namespace {

class WatchedProducer final : public ProducerBase {
public:
  explicit WatchedProducer(bool& destroyed) : destroyed_(destroyed) {}
  ~WatchedProducer() override { destroyed_ = true; }
  ProducerResult Produce(uint32_t, const ProducerContext&) override { return ProducerResult::Keep; }

private:
  bool& destroyed_;
};

// A worker the system killed at process exit may have been changing the
// producer set; freeing it then could crash or hang the ending process.
TEST(ProcessStateTest, LeftToTheSystemWhenTheProcessEndsFreedAtAnUnloadOtherwise) {
  for (const bool processEnding : {true, false}) {
    SCOPED_TRACE(processEnding ? "process ending" : "module unloaded");
    bool destroyed = false;
    auto state = std::make_unique<ProcessState>();
    JobProducer::ProducerList producers;
    producers.push_back(std::make_unique<WatchedProducer>(destroyed));
    state->jobProducer = std::make_unique<JobProducer>(std::move(producers));
    ReleaseAtUnload(std::move(state), processEnding);
    EXPECT_EQ(destroyed, !processEnding);
  }
}

} // namespace
