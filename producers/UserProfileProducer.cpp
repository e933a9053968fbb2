/*
 * On every 9th pass, replaces pending profile reports with one new UserProfile job.
 */
#include "producers/UserProfileProducer.h"

#include <windows.h>

namespace quillmark {

ProducerResult UserProfileProducer::Produce(uint32_t pass, const ProducerContext& context) {
  if (pass % 9 != 0)
    return ProducerResult::Keep;
  PurgeUserProfileJobs(context);
  // Starts as cancelled: if the worker is stopped and the lambda never runs, the result stays not
  // ok and the producer is kept.
  Status written(ERROR_CANCELLED);
  context.cancel.RunUnlessCancelled([&] { written = context.store.Create(L"UserProfile"); });
  return written.ok() ? ProducerResult::Finished : ProducerResult::Keep;
}

void PurgeUserProfileJobs(const ProducerContext& context) {
  context.store.DeleteMatching(L"userprofile.report$", context.cancel);
}

} // namespace quillmark
