// How the component paces its deliveries: what an answer of the report server
// means, how long to wait after failures, and when a heartbeat of a new day
// goes out. Pure functions of the product, built into the component and into
// the fleet simulation alike, so the simulation measures what ships.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmark {

// How often a worker passes, produces reports and lists its job files, and
// how long a hurried pass pauses.
inline constexpr uint32_t kPassIntervalMs = 1000;
inline constexpr uint32_t kProducerIntervalMs = 60000;
inline constexpr uint32_t kDispatchIntervalMs = 180000;
inline constexpr uint32_t kHurriedPauseMs = 100;

// What an HTTP status says about a report.
enum class Answer {
  Delivered, // 2xx, 3xx
  Refused,   // any other 4xx: the server will never take this report
  NotTaken,  // 5xx, 407, 408, 429, or no status at all: try again later
};
Answer MeaningOf(int status);

// The waits after failures: a second after the first, doubling with each
// further failure, never more than ten minutes.
inline constexpr uint32_t kFirstRetryMs = 1000;
inline constexpr uint32_t kLongestRetryMs = 600000;
// The longest wait a server's Retry-After is followed for.
inline constexpr uint32_t kLongestRetryAfterMs = 3600000;

// The wait after `failures` failures in a row (at least 1).
uint32_t RetryIntervalMs(uint32_t failures);

// That wait with jitter: `random`, in [0, 1), picks a wait between three
// quarters of it and all of it, so machines that failed together do not
// return together, and a two-hour outage costs a machine at most 25 attempts.
uint32_t JitteredRetryMs(uint32_t failures, double random);

// The wait a Retry-After value asks for: delay seconds or an HTTP date
// (IMF-fixdate, RFC 850 or asctime form), capped at an hour; a date in the
// past asks for none. Nothing for a value that is neither.
std::optional<uint32_t> RetryAfterMs(std::string_view value, int64_t nowUnixSeconds);

// The schedule of one thing that can fail: the report server, or one job.
class Backoff {
public:
  // Whether an attempt may be made at `nowMs` (a monotonic clock).
  bool Due(uint64_t nowMs) const { return failures_ == 0 || nowMs >= nextAttemptMs_; }

  // Notes a failed attempt at `nowMs` and returns the wait until the next;
  // `retryAfterMs`, the server's own request, sets it when given (capped).
  uint32_t Failed(uint64_t nowMs, double random, std::optional<uint32_t> retryAfterMs = {});

  // The first success ends the waiting.
  void Succeeded() { failures_ = 0; }

  uint32_t failures() const { return failures_; }
  uint64_t nextAttemptMs() const { return nextAttemptMs_; }

private:
  uint32_t failures_ = 0;
  uint64_t nextAttemptMs_ = 0;
};

// A small, fast random source for jitter; one per process is enough.
class JitterSource {
public:
  explicit JitterSource(uint64_t seed) : state_(seed) {}
  // Uniform in [0, 1).
  double Next();

private:
  uint64_t state_;
};

// How long after the local date changes a running machine sends that day's
// heartbeat: fixed by its machine identifier, so the same every night, and
// spread evenly over the hour across machines.
inline constexpr uint32_t kHeartbeatSpreadSeconds = 3600;
uint32_t HeartbeatDelaySeconds(std::wstring_view machineIdentifier);

} // namespace quillmark
