// Queues one machine-profile report per load of the module, in place of any
// older one still pending.
#pragma once

#include "producers/ProducerBase.h"

namespace quillmark {

class UserProfileProducer final : public ProducerBase {
public:
  // Acts on every 9th pass until its job file is written; finished then.
  ProducerResult Produce(uint32_t pass, const ProducerContext& context) override;
};

// Deletes the pending UserProfile job files of the job directory; completed
// ones stay.
void PurgeUserProfileJobs(const ProducerContext& context);

} // namespace quillmark
