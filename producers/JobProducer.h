// The producers that decide, pass by pass, which reports are due.
#pragma once

#include "producers/ProducerBase.h"

#include <cstdint>
#include <list>
#include <memory>

class JobProducer {
public:
  using ProducerList = std::list<std::unique_ptr<ProducerBase>>;

  // The component's producers in their run order: Install, Scan, Alive,
  // UserProfile. The Alive producer checks for today's heartbeat as it is
  // made, so the first pass already has one queued when it is due.
  JobProducer();
  // Runs `producers` in the order given instead.
  explicit JobProducer(ProducerList producers);
  JobProducer(const JobProducer&) = delete;
  JobProducer& operator=(const JobProducer&) = delete;

  // The process's one instance, made on first use and kept until the module
  // unloads. Only the worker's pass uses it.
  static JobProducer& Instance();

  // Runs every producer once with the current producer pass number; those
  // that finished are removed after the whole pass. Always returns 0.
  int32_t RunPass();

  const ProducerList& Producers() const { return producers_; }

private:
  ProducerList producers_;
};

// The worker's producer step: runs a pass of the process's instance.
void RunProducerPass();
