#include "platform/CancellationToken.h"

namespace {
thread_local CancellationToken* currentToken = nullptr;
} // namespace

CancellationToken::CancellationToken() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

void CancellationToken::Cancel() {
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

CancellationToken* CurrentCancellationToken() {
  return currentToken;
}

ScopedCurrentCancellationToken::ScopedCurrentCancellationToken(CancellationToken* token)
    : previous_(currentToken) {
  currentToken = token;
}

ScopedCurrentCancellationToken::~ScopedCurrentCancellationToken() {
  currentToken = previous_;
}
