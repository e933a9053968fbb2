// One line of debug output when a kind of failure starts, changes its error or
// clears, so a support engineer with a debugger or a debug-output viewer sees
// why reports are not leaving. A failure repeated pass after pass writes
// nothing more.
//
// The lines, each ending in "\n":
//   Quillmark: <what> failing: <error>[; next attempt in <n> s]
//   Quillmark: <what> recovered
// where <error> is "error <code>[ (<symbolic name>)][: <system message>]", or
// "HTTP status <n>: the server did not take the report" for a server that
// answered 5xx, 407, 408 or 429. For example
//   Quillmark: Alive jobs failing: error 12029 (ERROR_INTERNET_CANNOT_CONNECT): The attempt ...;
//   next attempt in 1 s Quillmark: Scan jobs failing: HTTP status 503: the server did not take the
//   report; next attempt in 60 s
// The symbolic name is given for the codes the component commonly meets; the
// message is the system's (WinINet's for 12000-12999) where it has one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// Where trace lines go.
using TraceSink = std::function<void(const std::wstring& line)>;

// Writes each line with OutputDebugStringW.
TraceSink DebugOutputSink();

// "error <code>", with the symbolic name and the system message where known;
// an HTTP status for the codes that stand for one.
std::wstring DescribeError(DWORD error);

// Remembers, for each kind of failure, the error it last failed with. Any
// thread may call it; lines leave in the order the calls took effect. Tracing
// never changes what the caller does: nothing it meets (a sink that throws,
// memory running out) leaves these methods, at worst a line is lost.
class FailureTrace {
public:
  // The sink is called with the trace's lock held; it must not call back into
  // this trace.
  explicit FailureTrace(TraceSink sink = DebugOutputSink());

  // `what` names the kind of failure (the worker's are "<job class> jobs", as
  // "Alive jobs", and "job directory"). Writes a line when `what` starts
  // failing or fails with another error than before; `waitMs`, when given,
  // is how long until it is tried again.
  void Failed(std::wstring_view what, DWORD error,
              std::optional<uint32_t> waitMs = std::nullopt) noexcept;

  // Writes a line when `what` had failed and now succeeded.
  void Succeeded(std::wstring_view what) noexcept;

private:
  void Write(const std::wstring& line) noexcept;

  TraceSink sink_;
  std::mutex lock_;
  // Only the kinds failing now: an entry leaves when its kind recovers.
  std::map<std::wstring, DWORD, std::less<>> failing_;
};

} // namespace quillmark
