// Hands the debug output that this process writes (OutputDebugStringW and
// OutputDebugStringA, from any thread) to a receiver, for the life of the
// object.
//
// Both functions raise a continuable exception carrying the text
// (DBG_PRINTEXCEPTION_WIDE_C, DBG_PRINTEXCEPTION_C) before anything else; a
// vectored exception handler sees it first and marks it handled, as a debugger
// would. Windows raises the wide one and Wine 8 only the narrow one, so both are
// taken. The other way, listening on the DBWIN_BUFFER section, is one listener
// per session: it would fight DebugView or a second host for the lines, needs
// a thread of its own and sees narrow text only.
//
// While a capture is active, a debugger or DebugView attached to the process
// still gets the lines first (a debugger) or not at all (DebugView).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

class DebugOutputCapture {
public:
  // Called on the thread that wrote `text`, one call at a time. Debug output
  // the receiver writes itself goes the ordinary way; what it throws is
  // dropped.
  using Receiver = std::function<void(const std::wstring& text)>;

  // Only one capture may be active in a process; a second throws
  // std::logic_error, as does a failure to install the handler.
  explicit DebugOutputCapture(Receiver receiver);
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

private:
  static LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers);

  Receiver receiver_;
  PVOID handler_ = nullptr;
};
