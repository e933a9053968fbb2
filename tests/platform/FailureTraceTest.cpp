#include "platform/FailureTrace.h"
#include "platform/ScopedHandle.h"
#include "platform/Status.h"

#include <gtest/gtest.h>

#include <wininet.h>

#include <cwchar>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace quillmark;

using quillmark::DescribeError;
using quillmark::FailureTrace;

namespace {

// Keeps every line a trace writes; safe to share between threads.
class CapturedLines {
public:
  quillmark::TraceSink Sink() {
    return [this](const std::wstring& line) {
      std::lock_guard lock(lock_);
      lines_.push_back(line);
    };
  }
  std::vector<std::wstring> Take() {
    std::lock_guard lock(lock_);
    return std::exchange(lines_, {});
  }

private:
  std::mutex lock_;
  std::vector<std::wstring> lines_;
};

// A trace line as written: one "\n" at its end and none before.
bool IsOneLine(const std::wstring& line) {
  return line.size() > 1 && line.find(L'\n') == line.size() - 1;
}

TEST(FailureTraceTest, WritesOnlyWhenAKindStartsFailingChangesItsErrorOrRecovers) {
  struct Step {
    const wchar_t* what;
    std::optional<DWORD> error; // absent: a success
    const wchar_t* line;        // the start of the line it writes; null: none
  };
  const Step steps[] = {
      {L"Alive job", std::nullopt, nullptr},
      {L"Alive job", ERROR_INTERNET_CANNOT_CONNECT,
       L"Quillmark: Alive job failing: error 12029 (ERROR_INTERNET_CANNOT_CONNECT)"},
      {L"Alive job", ERROR_INTERNET_CANNOT_CONNECT, nullptr},
      {L"job directory", ERROR_ACCESS_DENIED,
       L"Quillmark: job directory failing: error 5 (ERROR_ACCESS_DENIED)"},
      {L"Alive job", ERROR_INTERNET_CANNOT_CONNECT, nullptr},
      {L"Alive job", ERROR_INTERNET_TIMEOUT,
       L"Quillmark: Alive job failing: error 12002 (ERROR_INTERNET_TIMEOUT)"},
      {L"Alive job", std::nullopt, L"Quillmark: Alive job recovered\n"},
      {L"Alive job", std::nullopt, nullptr},
      {L"job directory", ERROR_ACCESS_DENIED, nullptr},
      {L"Alive job", ERROR_INTERNET_TIMEOUT,
       L"Quillmark: Alive job failing: error 12002 (ERROR_INTERNET_TIMEOUT)"},
      {L"job directory", std::nullopt, L"Quillmark: job directory recovered\n"},
      {L"Alive", ERROR_INTERNET_TIMEOUT,
       L"Quillmark: Alive failing: error 12002 (ERROR_INTERNET_TIMEOUT)"},
  };
  // WinINet's messages come from its module, loaded as by the component.
  const ScopedModule wininet(LoadLibraryW(L"wininet.dll"));
  CapturedLines captured;
  FailureTrace trace(captured.Sink());
  int index = 0;
  for (const Step& step : steps) {
    if (step.error)
      trace.Failed(step.what, *step.error);
    else
      trace.Succeeded(step.what);
    const std::vector<std::wstring> lines = captured.Take();
    if (!step.line) {
      EXPECT_TRUE(lines.empty()) << "step " << index;
    } else {
      ASSERT_EQ(lines.size(), 1u) << "step " << index;
      EXPECT_TRUE(lines[0].starts_with(step.line)) << "step " << index;
      EXPECT_TRUE(IsOneLine(lines[0])) << "step " << index;
    }
    ++index;
  }
}

TEST(FailureTraceTest, DescribesAnErrorByNumberNameAndTheSystemsMessage) {
  struct Case {
    DWORD error;
    const wchar_t* start;
  };
  const Case withMessage[] = {
      {ERROR_FILE_NOT_FOUND, L"error 2 (ERROR_FILE_NOT_FOUND): "},
      {ERROR_SHARING_VIOLATION, L"error 32 (ERROR_SHARING_VIOLATION): "},
      {ERROR_DISK_FULL, L"error 112 (ERROR_DISK_FULL): "},
      {ERROR_MOD_NOT_FOUND, L"error 126 (ERROR_MOD_NOT_FOUND): "},
      {ERROR_FILENAME_EXCED_RANGE, L"error 206 (ERROR_FILENAME_EXCED_RANGE): "},
      {ERROR_INTERNET_NAME_NOT_RESOLVED, L"error 12007 (ERROR_INTERNET_NAME_NOT_RESOLVED): "},
      {ERROR_INTERNET_CANNOT_CONNECT, L"error 12029 (ERROR_INTERNET_CANNOT_CONNECT): "},
      {ERROR_INTERNET_SEC_CERT_CN_INVALID, L"error 12038 (ERROR_INTERNET_SEC_CERT_CN_INVALID): "},
  };
  const ScopedModule wininet(LoadLibraryW(L"wininet.dll"));
  for (const Case& c : withMessage) {
    const std::wstring text = DescribeError(c.error);
    EXPECT_TRUE(text.starts_with(c.start)) << c.error;
    // The message follows, on the same line and without trailing space.
    EXPECT_GT(text.size(), std::wcslen(c.start)) << c.error;
    EXPECT_EQ(text.find_first_of(L"\r\n\t"), std::wstring::npos) << c.error;
    EXPECT_NE(text.back(), L' ') << c.error;
  }
  // Certificate errors are named whether or not the system has a message
  // (Wine's WinINet has none for these two).
  for (const Case& c : {Case{ERROR_INTERNET_INVALID_CA, L"error 12045 (ERROR_INTERNET_INVALID_CA)"},
                        Case{ERROR_INTERNET_SEC_CERT_REV_FAILED,
                             L"error 12057 (ERROR_INTERNET_SEC_CERT_REV_FAILED)"}})
    EXPECT_TRUE(DescribeError(c.error).starts_with(c.start)) << c.error;
  EXPECT_TRUE(DescribeError(kPinMismatchError).starts_with(L"public key pin mismatch: "));
  // A code without a name or a message shows the number alone.
  EXPECT_EQ(DescribeError(4000000000u), L"error 4000000000");

  CapturedLines captured;
  FailureTrace(captured.Sink()).Failed(L"Scan job", 4000000000u);
  EXPECT_EQ(captured.Take(),
            std::vector<std::wstring>{L"Quillmark: Scan job failing: error 4000000000\n"});
}

TEST(FailureTraceTest, ASinkThatThrowsLosesItsLineAndNothingElse) {
  int calls = 0;
  bool throwing = true;
  FailureTrace trace([&](const std::wstring&) {
    ++calls;
    if (throwing)
      throw 42;
  });
  EXPECT_NO_THROW(trace.Failed(L"report server", ERROR_INTERNET_TIMEOUT));
  EXPECT_EQ(calls, 1);
  // The failure was taken note of: the next pass writes nothing.
  trace.Failed(L"report server", ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(calls, 1);
  EXPECT_NO_THROW(trace.Succeeded(L"report server"));
  EXPECT_EQ(calls, 2);

  FailureTrace throwsStd([](const std::wstring&) { throw std::runtime_error("sink"); });
  EXPECT_NO_THROW(throwsStd.Failed(L"report server", ERROR_INTERNET_TIMEOUT));
  EXPECT_NO_THROW(throwsStd.Succeeded(L"report server"));

  FailureTrace noSink{quillmark::TraceSink{}};
  EXPECT_NO_THROW(noSink.Failed(L"report server", ERROR_INTERNET_TIMEOUT));
}

TEST(FailureTraceTest, ThreadsCallingAtOnceLeaveEachKindsLinesInAConsistentOrder) {
  constexpr int kRounds = 200;
  const std::vector<std::wstring> own = {L"kind 0", L"kind 1", L"kind 2", L"kind 3"};
  CapturedLines captured;
  FailureTrace trace(captured.Sink());
  {
    std::vector<std::jthread> threads;
    for (const std::wstring& what : own)
      threads.emplace_back([&trace, &what] {
        for (int i = 0; i < kRounds; ++i) {
          trace.Failed(what, ERROR_ACCESS_DENIED);
          trace.Failed(what, ERROR_ACCESS_DENIED);
          trace.Failed(what, ERROR_SHARING_VIOLATION);
          trace.Succeeded(what);
          trace.Succeeded(what);
        }
      });
    // Two threads disagree about one kind: each line must still follow from
    // the one before.
    for (DWORD error : {ERROR_ACCESS_DENIED, ERROR_DISK_FULL})
      threads.emplace_back([&trace, error] {
        for (int i = 0; i < kRounds; ++i) {
          trace.Failed(L"shared", error);
          if (i % 3 == 0)
            trace.Succeeded(L"shared");
        }
      });
  }

  const std::vector<std::wstring> lines = captured.Take();
  for (const std::wstring& what : own) {
    const std::wstring prefix = L"Quillmark: " + what + L" ";
    std::vector<std::wstring> expected;
    for (int i = 0; i < kRounds; ++i) {
      expected.push_back(prefix + L"failing: " + DescribeError(ERROR_ACCESS_DENIED) + L"\n");
      expected.push_back(prefix + L"failing: " + DescribeError(ERROR_SHARING_VIOLATION) + L"\n");
      expected.push_back(prefix + L"recovered\n");
    }
    std::vector<std::wstring> seen;
    for (const std::wstring& line : lines)
      if (line.starts_with(prefix))
        seen.push_back(line);
    EXPECT_EQ(seen, expected) << "lines of " << what;
  }

  std::wstring last = L"Quillmark: shared recovered\n";
  for (const std::wstring& line : lines) {
    if (!line.starts_with(L"Quillmark: shared "))
      continue;
    EXPECT_NE(line, last) << "a line repeats the state before it";
    last = line;
  }
}

} // namespace
