#include "producers/AliveProducer.h"

#include "platform/NumberText.h"
#include "policy/DeliveryPolicy.h"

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

// Holds today's heartbeats until this machine's moment of the first hour of
// the day: machines running at midnight would otherwise all send theirs within
// the same minutes, one wave per time zone.
void HoldNewDaysHeartbeat(const ProducerContext& context) {
  const SYSTEMTIME now = context.clock.LocalTime();
  const uint32_t sinceMidnight = now.wHour * 3600u + now.wMinute * 60u + now.wSecond;
  const uint32_t moment = HeartbeatDelaySeconds(context.machineUuid);
  const uint32_t waitSeconds = moment > sinceMidnight ? moment - sinceMidnight : 0;
  int64_t stamp = 0;
  context.clock.TimeStamp(&stamp);
  const int64_t todayFirstStamp = stamp - stamp % 1000000;
  context.retries.HoldHeartbeats(todayFirstStamp,
                                 context.clock.ElapsedMs() + uint64_t{waitSeconds} * 1000);
}

// `newDay`: the date changed while the process ran. A heartbeat that cannot
// be queued now is queued by a later pass.
void QueueHeartbeat(const ProducerContext& context, bool newDay) {
  context.cancel.RunUnlessCancelled([&] {
    if (newDay)
      HoldNewDaysHeartbeat(context);
    static_cast<void>(context.store.Create(L"Alive"));
  });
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
    QueueHeartbeat(context, true);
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
    QueueHeartbeat(context, false);
  lastDay_ = day;
}

} // namespace quillmark
