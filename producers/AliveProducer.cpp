#include "producers/AliveProducer.h"

#include "component/ProcessState.h"
#include "jobs/JobFile.h"
#include "platform/CancellationToken.h"
#include "platform/Clock.h"
#include "platform/FileListing.h"

#include <string>
#include <vector>

namespace {

// Today's 8-digit date, six more digits, "#", the word alive in any case and a
// point: today's heartbeat job, pending or completed.
std::wstring TodayHeartbeatPattern(unsigned year, unsigned month, unsigned day) {
  return ZeroPadded(year, 4) + ZeroPadded(month, 2) + ZeroPadded(day, 2) +
         L"\\d\\d\\d\\d\\d\\d#ALIVE\\.";
}

void QueueHeartbeat() {
  RunSideEffect([] { WriteJobFile(L"Alive"); });
}

} // namespace

int32_t AliveProducer::Produce(uint32_t pass) {
  if (pass % 3 != 0)
    return 1;
  unsigned day = 0;
  GetLocalDate(nullptr, nullptr, &day);
  if (day != lastDay_) {
    // A new day since the last decision: nothing of today can be queued yet.
    lastDay_ = day;
    QueueHeartbeat();
    return 1;
  }
  CheckTodayHeartbeat();
  return 1;
}

void AliveProducer::CheckTodayHeartbeat() {
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
  GetLocalDate(&year, &month, &day);
  std::vector<std::wstring> names;
  ListMatchingFiles(JobDirectory(), TodayHeartbeatPattern(year, month, day), names);
  if (names.empty())
    QueueHeartbeat();
  lastDay_ = day;
}
