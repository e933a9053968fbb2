// Lets Stop end a worker at once: the worker checks the token at safe points
// and before every side effect, and Stop never waits for a pass.
#pragma once

#include "platform/ScopedHandle.h"

#include <atomic>
#include <mutex>
#include <utility>

class CancellationToken {
public:
  CancellationToken();

  // After Cancel returns, no side effect guarded by this token starts. Cancel
  // waits only for a guarded side effect already under way (a file rename, a
  // small write), never for a pass.
  void Cancel();
  bool IsCancelled() const { return cancelled_.load(); }

  // Waits up to `ms` milliseconds; returns early, with true, when cancelled.
  bool WaitFor(unsigned ms) const;

  // Runs `effect` unless the token is cancelled; returns whether it ran.
  template <typename Effect> bool RunUnlessCancelled(Effect&& effect) {
    std::lock_guard lock(lock_);
    if (cancelled_)
      return false;
    std::forward<Effect>(effect)();
    return true;
  }

private:
  std::mutex lock_;
  std::atomic<bool> cancelled_{false};
  ScopedKernelHandle event_;
};

// The token of the worker running on this thread, if any; code deep inside a
// pass (jobs, producers) guards its side effects through it.
CancellationToken* CurrentCancellationToken();

class ScopedCurrentCancellationToken {
public:
  explicit ScopedCurrentCancellationToken(CancellationToken* token);
  ~ScopedCurrentCancellationToken();
  ScopedCurrentCancellationToken(const ScopedCurrentCancellationToken&) = delete;
  ScopedCurrentCancellationToken& operator=(const ScopedCurrentCancellationToken&) = delete;

private:
  CancellationToken* previous_;
};

// Runs a side effect of the current worker unless it was stopped; code that
// runs outside a worker (the host's calls, tests) always runs it.
template <typename Effect> bool RunSideEffect(Effect&& effect) {
  if (CancellationToken* token = CurrentCancellationToken())
    return token->RunUnlessCancelled(std::forward<Effect>(effect));
  std::forward<Effect>(effect)();
  return true;
}

// True when the current worker was stopped.
inline bool WorkerCancelled() {
  const CancellationToken* token = CurrentCancellationToken();
  return token && token->IsCancelled();
}
