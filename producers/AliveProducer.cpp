#include "producers/AliveProducer.h"

#include "platform/NumberText.h"

#include <string>
#include <vector>

namespace quillmark {

namespace {

// Today's 8-digit date, six more digits, "#", the word alive in any case and a
// point: today's heartbeat job, pending or completed.
std::wstring TodayHeartbeatPattern(unsigned year, unsigned month, unsigned day) {
  return ZeroPadded(year, 4) + ZeroPadded(month, 2) + ZeroPadded(day, 2) +
         L"\\d\\d\\d\\d\\d\\d#ALIVE\\.";
}

void QueueHeartbeat(const ProducerContext& context) {
  // A heartbeat that cannot be queued now is queued by a later pass.
  context.cancel.RunUnlessCancelled([&] { static_cast<void>(context.store.Create(L"Alive")); });
}

} // namespace

ProducerResult AliveProducer::Produce(uint32_t pass, const ProducerContext& context) {
  if (pass % 3 != 0)
    return ProducerResult::Keep;
  unsigned day = 0;
  context.clock.LocalDate(nullptr, nullptr, &day);
  if (day != lastDay_) {
    // A new day since the last decision: nothing of today can be queued yet.
    lastDay_ = day;
    QueueHeartbeat(context);
    return ProducerResult::Keep;
  }
  CheckTodayHeartbeat(context);
  return ProducerResult::Keep;
}

void AliveProducer::CheckTodayHeartbeat(const ProducerContext& context) {
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
  context.clock.LocalDate(&year, &month, &day);
  std::vector<std::wstring> names;
  static_cast<void>(context.store.List(TodayHeartbeatPattern(year, month, day), names));
  if (names.empty())
    QueueHeartbeat(context);
  lastDay_ = day;
}

} // namespace quillmark
