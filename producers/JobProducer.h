// The producers that decide, pass by pass, which reports are due.
#pragma once

#include "producers/ProducerBase.h"

#include <cstdint>
#include <list>
#include <memory>

namespace quillmark {

class JobProducer {
public:
  using ProducerList = std::list<std::unique_ptr<ProducerBase>>;

  // The component's producers in their run order: Install, Scan, Alive,
  // UserProfile. The Alive producer checks for today's heartbeat as it is
  // made, so the first pass already has one queued when it is due.
  explicit JobProducer(const ProducerContext& context);
  // Runs `producers` in the order given instead.
  explicit JobProducer(ProducerList producers);
  JobProducer(const JobProducer&) = delete;
  JobProducer& operator=(const JobProducer&) = delete;

  // Runs every producer once with the producer pass number `pass`; those
  // that finished are removed after the whole pass.
  void RunPass(uint32_t pass, const ProducerContext& context);

  const ProducerList& Producers() const { return producers_; }

private:
  ProducerList producers_;
};

} // namespace quillmark
