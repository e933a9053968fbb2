// Lets Stop end a worker at once: the worker checks the token at safe points
// and before every side effect, and Stop never waits for a pass.
#pragma once

#include "platform/ScopedHandle.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace quillmark {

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
  template <typename Effect> bool RunUnlessCancelled(Effect&& effect) const {
    std::lock_guard lock(lock_);
    if (cancelled_)
      return false;
    std::forward<Effect>(effect)();
    return true;
  }

private:
  mutable std::mutex lock_;
  std::atomic<bool> cancelled_{false};
  ScopedKernelHandle event_;
};

// A token nothing cancels, for work that no worker owns: a host's own calls,
// the tools, tests.
const CancellationToken& NeverCancelled();

} // namespace quillmark
