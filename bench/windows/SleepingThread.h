// A thread that does nothing but sleep, the reference a host's worker is
// measured against. It is stopped and joined when the object goes.
#pragma once

#include "platform/ScopedHandle.h"

#include <windows.h>

#include <atomic>

using namespace quillmark;

namespace bench {

class SleepingThread {
public:
  explicit SleepingThread(DWORD intervalMs)
      : intervalMs_(intervalMs), thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}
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
  ScopedKernelHandle thread_;
};

} // namespace bench
