// Queues one heartbeat per calendar day. One queued because the date changed
// while the process ran waits for this machine's moment of the new day's
// first hour.
#pragma once

#include "producers/ProducerBase.h"

namespace quillmark {

class AliveProducer final : public ProducerBase {
public:
  // Decides on every 3rd pass; never finishes.
  ProducerResult Produce(uint32_t pass, const ProducerContext& context) override;

  // Queues a heartbeat unless the job directory holds one of today, pending or
  // completed, and remembers today's day of the month.
  void CheckTodayHeartbeat(const ProducerContext& context);

private:
  unsigned lastDay_ = 0;
};

} // namespace quillmark
