// One delivery policy run over a fleet for a day, second by second.
#pragma once

#include "FleetModel.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmark::fleet {

enum class Policy {
  Seed,      // the original behaviour
  Quillmark, // the delivery policy of policy/
};
std::string_view NameOf(Policy policy);

// No HTTP status: the connection was refused.
inline constexpr int kNoAnswer = 0;

// The report server's day: up, except from `startSec` to `endSec`; it answers
// 503 until `refusingFromSec`, and refuses connections after that.
struct Outage {
  int64_t startSec;
  int64_t refusingFromSec;
  int64_t endSec;
  std::optional<uint32_t> retryAfterMs; // what the overloaded server asks for

  int StatusAt(int64_t sec) const {
    if (sec < startSec || sec >= endSec)
      return 200;
    return sec < refusingFromSec ? 503 : kNoAnswer;
  }
  bool Contains(int64_t sec) const { return sec >= startSec && sec < endSec; }
};

// Requests per second: every HTTP attempt that reaches the server or its
// front, answered or refused.
struct Series {
  std::vector<uint32_t> requests;
  std::vector<uint32_t> refused;    // connections refused
  std::vector<uint32_t> overloaded; // answered 503
  // The requests of heartbeats that a date change queued, and the first
  // request of each.
  std::vector<uint32_t> dateHeartbeats;
  std::vector<uint32_t> dateHeartbeatsFirst;
};

struct Result {
  Policy policy;
  int64_t endSec;
  Series perSecond;
  uint64_t produced = 0; // reports the producers wrote
  uint64_t delivered = 0;
  uint64_t lost = 0; // answered but not taken, never sent again
  // Attempts each machine made while the server was out, for the machines
  // that made any.
  uint64_t outageMachines = 0;
  uint64_t outageAttempts = 0;
  uint32_t mostOutageAttempts = 0;
  std::vector<uint64_t> machinesByOutageAttempts; // index: attempts
  // The reports pending on running machines when the server returned, and
  // when the last of them was delivered; those whose machine was switched off
  // first wait for its next start.
  uint64_t backlog = 0;
  uint64_t backlogMachines = 0;
  uint64_t backlogCarried = 0;
  uint64_t backlogUndelivered = 0; // on machines still running when the run ends
  std::optional<int64_t> backlogDeliveredMs;
  // Reports still pending when the run ends (switched-off machines' included).
  uint64_t pendingAtEnd = 0;
};

// Runs `policy` over `fleet` from the day's UTC midnight until `endSec`.
Result Simulate(const Fleet& fleet, const Outage& outage, Policy policy, int64_t endSec);

} // namespace quillmark::fleet
