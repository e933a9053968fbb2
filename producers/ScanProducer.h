// Queues a scan report whenever the size of the product's scan result file
// has changed since the last check.
#pragma once

#include "producers/ProducerBase.h"

#include <string>

class ScanProducer final : public ProducerBase {
public:
  // Watches "ScanResult.xml" in the module directory.
  ScanProducer();

  // Checks on every 5th pass; never finishes.
  int32_t Produce(uint32_t pass) override;

private:
  // 0 stands for a file that is missing or cannot be examined.
  int64_t lastSize_ = 0;
  std::wstring scanResultPath_;
};
