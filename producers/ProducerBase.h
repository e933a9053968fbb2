// A producer decides on its producer passes whether a report is due and, if
// so, queues it as a job file.
#pragma once

#include "producers/ProducerContext.h"

#include <cstdint>

namespace quillmark {

class ProducerBase {
public:
  ProducerBase() = default;
  virtual ~ProducerBase() = default;
  ProducerBase(const ProducerBase&) = delete;
  ProducerBase& operator=(const ProducerBase&) = delete;

  // Runs on every producer pass with its number (the first pass is 1).
  // Returns 0 when the producer is finished for good and is to be removed,
  // anything else to stay for later passes.
  virtual int32_t Produce(uint32_t pass, const ProducerContext& context) = 0;
};

} // namespace quillmark
