/*
 * Cancellation is kept both as an atomic flag and as a manual-reset event, so waits end as soon as
 * Cancel is called.
 */
#include "platform/CancellationToken.h"

namespace quillmark {

CancellationToken::CancellationToken() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

void CancellationToken::Cancel() {
  // Holding the lock makes Cancel wait for any RunUnlessCancelled effect already running.
  std::lock_guard lock(lock_);
  cancelled_ = true;
  if (event_)
    SetEvent(event_.get());
}

bool CancellationToken::WaitFor(unsigned ms) const {
  if (!event_) {
    Sleep(ms);
    return IsCancelled();
  }
  return WaitForSingleObject(event_.get(), ms) == WAIT_OBJECT_0 || IsCancelled();
}

const CancellationToken& NeverCancelled() {
  static const CancellationToken token;
  return token;
}

} // namespace quillmark
