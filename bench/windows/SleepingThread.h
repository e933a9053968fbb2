// A thread that does nothing but sleep, the reference a host's worker is
// measured against. It is stopped and joined when the object goes.
#pragma once

#include "platform/ScopedHandle.h"

#include <windows.h>

#include <atomic>

namespace bench {

class SleepingThread {
public:
  // With a `stackReservation`, the thread's stack reserves that much and is
  // committed as it is used, as the component's worker's is; without, it
  // takes the executable's default.
  explicit SleepingThread(DWORD intervalMs, DWORD stackReservation = 0)
      : intervalMs_(intervalMs),
        thread_(CreateThread(nullptr, stackReservation, Run, this,
                             stackReservation ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr)) {}
  ~SleepingThread() {
    stopping_ = true;
    if (thread_)
      WaitForSingleObject(thread_.get(), INFINITE);
  }
  SleepingThread(const SleepingThread&) = delete;
  SleepingThread& operator=(const SleepingThread&) = delete;

  bool Running() const { return static_cast<bool>(thread_); }

private:
  static DWORD WINAPI Run(LPVOID self) {
    const auto* thread = static_cast<const SleepingThread*>(self);
    while (!thread->stopping_)
      Sleep(thread->intervalMs_);
    return 0;
  }

  const DWORD intervalMs_;
  std::atomic<bool> stopping_{false};
  quillmark::ScopedKernelHandle thread_;
};

} // namespace bench
