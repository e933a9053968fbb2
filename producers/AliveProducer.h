// Queues one heartbeat per calendar day.
#pragma once

#include "producers/ProducerBase.h"

class AliveProducer final : public ProducerBase {
public:
  // Decides on every 3rd pass; never finishes.
  int32_t Produce(uint32_t pass) override;

  // Queues a heartbeat unless the job directory holds one of today, pending or
  // completed, and remembers today's day of the month.
  void CheckTodayHeartbeat();

private:
  unsigned lastDay_ = 0;
};
