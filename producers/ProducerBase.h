// A producer decides on its producer passes whether a report is due and, if
// so, queues it as a job file.
#pragma once

#include "producers/ProducerContext.h"

#include <cstdint>

namespace quillmark {

// What a producer asks of the producer set after a pass.
enum class ProducerResult {
  Keep,     // run it again on later passes
  Finished, // remove it for good
};

class ProducerBase {
public:
  ProducerBase() = default;
  virtual ~ProducerBase() = default;
  ProducerBase(const ProducerBase&) = delete;
  ProducerBase& operator=(const ProducerBase&) = delete;

  // Runs on every producer pass with its number (the first pass is 1).
  virtual ProducerResult Produce(uint32_t pass, const ProducerContext& context) = 0;
};

} // namespace quillmark
