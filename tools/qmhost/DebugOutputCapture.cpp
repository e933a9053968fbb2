#include "tools/qmhost/DebugOutputCapture.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

// A vectored handler has no context of its own: it finds the active capture
// here. The lock also lets a capture's destructor wait for a delivery under way.
std::mutex gLock;
DebugOutputCapture* gActive = nullptr;
// The thread inside the receiver, whose own debug output is not captured.
std::atomic<DWORD> gDeliveringThread{0};

// The text OutputDebugStringA was given, in the ANSI code page it assumes.
std::wstring FromAnsi(const char* text, size_t length) {
  if (length == 0)
    return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (size <= 0)
    return {};
  std::wstring result(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), result.data(), size);
  return result;
}

} // namespace

DebugOutputCapture::DebugOutputCapture(Receiver receiver) : receiver_(std::move(receiver)) {
  std::lock_guard lock(gLock);
  if (gActive)
    throw std::logic_error("a debug output capture is already active");
  handler_ = AddVectoredExceptionHandler(1, OnException);
  if (!handler_)
    throw std::logic_error("cannot install a vectored exception handler");
  gActive = this;
}

DebugOutputCapture::~DebugOutputCapture() {
  RemoveVectoredExceptionHandler(handler_);
  std::lock_guard lock(gLock);
  gActive = nullptr;
}

LONG CALLBACK DebugOutputCapture::OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  const bool wide = record->ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C;
  if (!wide && record->ExceptionCode != DBG_PRINTEXCEPTION_C)
    return EXCEPTION_CONTINUE_SEARCH;
  // Parameters: the length of the text with its terminating zero, the text.
  if (record->NumberParameters < 2 || record->ExceptionInformation[1] == 0)
    return EXCEPTION_CONTINUE_SEARCH;
  const DWORD thread = GetCurrentThreadId();
  if (gDeliveringThread.load() == thread)
    return EXCEPTION_CONTINUE_SEARCH;
  try {
    std::lock_guard lock(gLock);
    if (!gActive)
      return EXCEPTION_CONTINUE_SEARCH;
    const size_t limit = record->ExceptionInformation[0];
    std::wstring text;
    if (wide) {
      const auto* chars = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
      text.assign(chars, wcsnlen(chars, limit));
    } else {
      const auto* chars = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      text = FromAnsi(chars, strnlen(chars, limit));
    }
    gDeliveringThread = thread;
    try {
      gActive->receiver_(text);
    } catch (...) {
      // The writer of the debug output must go on as if nobody listened.
    }
    gDeliveringThread = 0;
    return EXCEPTION_CONTINUE_EXECUTION;
  } catch (...) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
}
