#include "component/DeliveryLock.h"

#include <chrono>

namespace quillmark {

namespace {
// Cancelling a token does not wake the waiters here, so they look again
// this often.
constexpr std::chrono::milliseconds kRecheck{25};
} // namespace

bool DeliveryLock::Acquire(const CancellationToken& token) {
  std::unique_lock lock(lock_);
  while (holder_ && holder_ != &token && !holder_->IsCancelled()) {
    if (token.IsCancelled())
      return false;
    released_.wait_for(lock, kRecheck);
  }
  if (token.IsCancelled())
    return false;
  holder_ = &token;
  return true;
}

void DeliveryLock::Release(const CancellationToken& token) {
  {
    std::lock_guard lock(lock_);
    if (holder_ != &token)
      return;
    holder_ = nullptr;
  }
  released_.notify_all();
}

} // namespace quillmark
