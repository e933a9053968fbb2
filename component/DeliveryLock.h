// Lets one worker of the process run its jobs at a time, but never makes a
// worker wait for a pass that Stop abandoned.
#pragma once

#include "platform/CancellationToken.h"

#include <condition_variable>
#include <mutex>

namespace quillmark {

class DeliveryLock {
public:
  // Waits until no live worker runs its jobs, then holds the lock for the
  // worker of `token`. A holder whose token is cancelled counts as gone: it
  // may still sit in a request or a sibling component's call, but all it
  // does when that returns is skip every side effect. Returns false, without
  // the lock, when `token` is cancelled while waiting.
  bool Acquire(const CancellationToken& token);

  // Gives the lock back, unless a later worker has taken it over meanwhile.
  void Release(const CancellationToken& token);

private:
  std::mutex lock_;
  std::condition_variable released_;
  const CancellationToken* holder_ = nullptr;
};

// Holds a DeliveryLock for one run of the jobs.
class DeliveryScope {
public:
  DeliveryScope(DeliveryLock& lock, const CancellationToken& token)
      : lock_(lock), token_(token), held_(lock.Acquire(token)) {}
  ~DeliveryScope() {
    if (held_)
      lock_.Release(token_);
  }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;

  bool held() const { return held_; }

private:
  DeliveryLock& lock_;
  const CancellationToken& token_;
  bool held_;
};

} // namespace quillmark
