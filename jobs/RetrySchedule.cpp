#include "jobs/RetrySchedule.h"

namespace quillmark {

namespace {

uint32_t WaitLeft(const Backoff& backoff, uint64_t nowMs) {
  if (backoff.Due(nowMs))
    return 0;
  return static_cast<uint32_t>(backoff.nextAttemptMs() - nowMs);
}

} // namespace

bool RetrySchedule::ServerDue(uint64_t nowMs) const {
  std::lock_guard lock(lock_);
  return server_.Due(nowMs);
}

Status RetrySchedule::ServerFailure() const {
  std::lock_guard lock(lock_);
  return serverFailure_;
}

uint32_t RetrySchedule::ServerFailed(uint64_t nowMs, Status failure,
                                     std::optional<uint32_t> retryAfterMs) {
  std::lock_guard lock(lock_);
  serverFailure_ = failure;
  return server_.Failed(nowMs, jitter_.Next(), retryAfterMs);
}

void RetrySchedule::ServerSucceeded() {
  std::lock_guard lock(lock_);
  server_.Succeeded();
  serverFailure_ = Status();
}

uint32_t RetrySchedule::ServerWaitMs(uint64_t nowMs) const {
  std::lock_guard lock(lock_);
  return WaitLeft(server_, nowMs);
}

bool RetrySchedule::JobDue(const std::wstring& path, uint64_t nowMs) const {
  std::lock_guard lock(lock_);
  const auto found = jobs_.find(path);
  return found == jobs_.end() || found->second.Due(nowMs);
}

uint32_t RetrySchedule::JobFailed(const std::wstring& path, uint64_t nowMs) {
  std::lock_guard lock(lock_);
  return jobs_[path].Failed(nowMs, jitter_.Next());
}

void RetrySchedule::Forget(const std::wstring& path) {
  std::lock_guard lock(lock_);
  jobs_.erase(path);
}

uint32_t RetrySchedule::JobWaitMs(const std::wstring& path, uint64_t nowMs) const {
  std::lock_guard lock(lock_);
  const auto found = jobs_.find(path);
  return found == jobs_.end() ? 0 : WaitLeft(found->second, nowMs);
}

void RetrySchedule::HoldHeartbeats(int64_t stampedFrom, uint64_t untilMs) {
  std::lock_guard lock(lock_);
  heldFrom_ = stampedFrom;
  heldUntilMs_ = untilMs;
}

bool RetrySchedule::HeartbeatHeld(int64_t stamp, uint64_t nowMs) const {
  std::lock_guard lock(lock_);
  return nowMs < heldUntilMs_ && stamp >= heldFrom_;
}

} // namespace quillmark
