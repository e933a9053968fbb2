// When a process tries again after failures: the report server's wait, which
// every HTTP job shares, each job file's own wait, and the hold on heartbeats
// of a new day. One per process, shared by the workers of all its reporters;
// any thread may call.
#pragma once

#include "platform/Status.h"
#include "policy/DeliveryPolicy.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillmark {

class RetrySchedule {
public:
  // `seed` starts the jitter; machines should not share it.
  explicit RetrySchedule(uint64_t seed) : jitter_(seed) {}
  RetrySchedule(const RetrySchedule&) = delete;
  RetrySchedule& operator=(const RetrySchedule&) = delete;

  // The report server: whether a request may go at `nowMs`, and otherwise
  // the failure it last gave.
  bool ServerDue(uint64_t nowMs) const;
  Status ServerFailure() const;
  // Notes a failed request and returns the wait until the next.
  uint32_t ServerFailed(uint64_t nowMs, Status failure, std::optional<uint32_t> retryAfterMs);
  void ServerSucceeded();
  // The wait left at `nowMs`; 0 when a request may go.
  uint32_t ServerWaitMs(uint64_t nowMs) const;

  // A job file that failed for its own reasons (no upload component, a file
  // held open) waits before it runs again; the wait goes with its success
  // or its file.
  bool JobDue(const std::wstring& path, uint64_t nowMs) const;
  uint32_t JobFailed(const std::wstring& path, uint64_t nowMs);
  void Forget(const std::wstring& path);
  // The wait left for `path` at `nowMs`; 0 when it may run.
  uint32_t JobWaitMs(const std::wstring& path, uint64_t nowMs) const;

  // Heartbeats stamped `stampedFrom` (a file name's time value) or later
  // wait until `untilMs`: a new day's heartbeat goes at this machine's
  // moment of the hour, not with every machine at midnight.
  void HoldHeartbeats(int64_t stampedFrom, uint64_t untilMs);
  bool HeartbeatHeld(int64_t stamp, uint64_t nowMs) const;

private:
  mutable std::mutex lock_;
  JitterSource jitter_;
  Backoff server_;
  Status serverFailure_;
  std::map<std::wstring, Backoff, std::less<>> jobs_;
  int64_t heldFrom_ = 0;
  uint64_t heldUntilMs_ = 0;
};

} // namespace quillmark
