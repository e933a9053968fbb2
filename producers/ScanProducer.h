// Queues a scan report whenever the size of the product's scan result file
// has changed since the last check.
#pragma once

#include "producers/ProducerBase.h"

namespace quillmark {

class ScanProducer final : public ProducerBase {
public:
  // Checks "ScanResult.xml" in the module directory on every 5th pass;
  // never finishes.
  ProducerResult Produce(uint32_t pass, const ProducerContext& context) override;

private:
  // 0 stands for a file that is missing or cannot be examined.
  int64_t lastSize_ = 0;
};

} // namespace quillmark
