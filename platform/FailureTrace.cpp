/*
 * Turns Windows error codes into trace lines and reports each failure kind only when its state
 * changes. FailureTrace keeps failing_, a map from each failing kind to the error it last
 * reported, guarded by lock_. Failed writes a line when a kind is new or its error has changed.
 * Succeeded writes a line only for a kind that is in the map, and then removes it. DescribeError
 * builds the text in order: an HTTP status, then the pin mismatch, then the decimal code with its
 * symbolic name and the system message. Every line goes through Write, which drops it when there
 * is no sink or the sink throws.
 */
#include "platform/FailureTrace.h"

#include "platform/NumberText.h"
#include "platform/Status.h"

#include <wininet.h>

#include <memory>
#include <utility>

namespace quillmark {

namespace {

// Pairs a code with its symbolic spelling, for a linear lookup in kNamedErrors.
struct NamedError {
  DWORD code;
  const wchar_t* name;
};

// The errors the component meets from files, modules and WinINet (among them
// a server certificate the system does not accept), and those name resolution
// and connecting meet.
constexpr NamedError kNamedErrors[] = {
    {ERROR_FILE_NOT_FOUND, L"ERROR_FILE_NOT_FOUND"},
    {ERROR_PATH_NOT_FOUND, L"ERROR_PATH_NOT_FOUND"},
    {ERROR_ACCESS_DENIED, L"ERROR_ACCESS_DENIED"},
    {ERROR_NOT_ENOUGH_MEMORY, L"ERROR_NOT_ENOUGH_MEMORY"},
    {ERROR_OUTOFMEMORY, L"ERROR_OUTOFMEMORY"},
    {ERROR_WRITE_PROTECT, L"ERROR_WRITE_PROTECT"},
    {ERROR_SHARING_VIOLATION, L"ERROR_SHARING_VIOLATION"},
    {ERROR_LOCK_VIOLATION, L"ERROR_LOCK_VIOLATION"},
    {ERROR_HANDLE_DISK_FULL, L"ERROR_HANDLE_DISK_FULL"},
    {ERROR_FILE_EXISTS, L"ERROR_FILE_EXISTS"},
    {ERROR_INVALID_PARAMETER, L"ERROR_INVALID_PARAMETER"},
    {ERROR_DISK_FULL, L"ERROR_DISK_FULL"},
    {ERROR_MOD_NOT_FOUND, L"ERROR_MOD_NOT_FOUND"},
    {ERROR_PROC_NOT_FOUND, L"ERROR_PROC_NOT_FOUND"},
    {ERROR_DIR_NOT_EMPTY, L"ERROR_DIR_NOT_EMPTY"},
    {ERROR_ALREADY_EXISTS, L"ERROR_ALREADY_EXISTS"},
    {ERROR_BAD_EXE_FORMAT, L"ERROR_BAD_EXE_FORMAT"},
    {ERROR_FILENAME_EXCED_RANGE, L"ERROR_FILENAME_EXCED_RANGE"},
    {ERROR_OPERATION_ABORTED, L"ERROR_OPERATION_ABORTED"},
    {ERROR_INTERNET_TIMEOUT, L"ERROR_INTERNET_TIMEOUT"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, L"ERROR_INTERNET_NAME_NOT_RESOLVED"},
    {ERROR_INTERNET_OPERATION_CANCELLED, L"ERROR_INTERNET_OPERATION_CANCELLED"},
    {ERROR_INTERNET_CANNOT_CONNECT, L"ERROR_INTERNET_CANNOT_CONNECT"},
    {ERROR_INTERNET_CONNECTION_ABORTED, L"ERROR_INTERNET_CONNECTION_ABORTED"},
    {ERROR_INTERNET_CONNECTION_RESET, L"ERROR_INTERNET_CONNECTION_RESET"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, L"ERROR_HTTP_INVALID_SERVER_RESPONSE"},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, L"ERROR_INTERNET_SECURITY_CHANNEL_ERROR"},
    {ERROR_INTERNET_INVALID_CA, L"ERROR_INTERNET_INVALID_CA"},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID, L"ERROR_INTERNET_SEC_CERT_CN_INVALID"},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID, L"ERROR_INTERNET_SEC_CERT_DATE_INVALID"},
    {ERROR_INTERNET_SEC_CERT_REVOKED, L"ERROR_INTERNET_SEC_CERT_REVOKED"},
    {ERROR_INTERNET_SEC_CERT_REV_FAILED, L"ERROR_INTERNET_SEC_CERT_REV_FAILED"},
    {ERROR_INTERNET_SEC_CERT_NO_REV, L"ERROR_INTERNET_SEC_CERT_NO_REV"},
    {ERROR_INTERNET_SEC_CERT_ERRORS, L"ERROR_INTERNET_SEC_CERT_ERRORS"},
    {ERROR_INTERNET_SEC_INVALID_CERT, L"ERROR_INTERNET_SEC_INVALID_CERT"},
    {ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED, L"ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED"},
    {WSAHOST_NOT_FOUND, L"WSAHOST_NOT_FOUND"},
    {WSATRY_AGAIN, L"WSATRY_AGAIN"},
    {WSANO_RECOVERY, L"WSANO_RECOVERY"},
    {WSANO_DATA, L"WSANO_DATA"},
    {WSAECONNREFUSED, L"WSAECONNREFUSED"},
    {WSAETIMEDOUT, L"WSAETIMEDOUT"},
    {WSAENETUNREACH, L"WSAENETUNREACH"},
    {WSAEHOSTUNREACH, L"WSAEHOSTUNREACH"},
    {WSAENETDOWN, L"WSAENETDOWN"},
    {WSAECONNRESET, L"WSAECONNRESET"},
    {WSAEADDRNOTAVAIL, L"WSAEADDRNOTAVAIL"},
    {WSAEAFNOSUPPORT, L"WSAEAFNOSUPPORT"},
    {WSAEACCES, L"WSAEACCES"},
    {WSANOTINITIALISED, L"WSANOTINITIALISED"},
    {WSASYSNOTREADY, L"WSASYSNOTREADY"},
};

// Returns the first matching row. A code not in the table gives null, and DescribeError then
// leaves out the parenthesised name.
const wchar_t* ErrorName(DWORD error) {
  for (const NamedError& named : kNamedErrors)
    if (named.code == error)
      return named.name;
  return nullptr;
}

// FORMAT_MESSAGE_ALLOCATE_BUFFER hands back memory that has to be released with LocalFree.
struct LocalFreer {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

// The system's message for `error` on one line; empty when there is none.
std::wstring SystemMessage(DWORD error) {
  // WinINet's messages live in its own module, which the caller has loaded if
  // it met one of its errors; it is not loaded here.
  HMODULE source = nullptr;
  // When wininet.dll is not loaded, GetModuleHandleW returns null, and the system table is
  // searched instead.
  if (error >= INTERNET_ERROR_BASE && error <= INTERNET_ERROR_LAST)
    source = GetModuleHandleW(L"wininet.dll");
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER, the buffer argument receives a pointer to the allocated text, hence the
  // cast of &buffer. Language 0 lets the system choose the language.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                         (source ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM),
                     source, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Taken over before the checks, so the buffer is freed on every return path.
  const std::unique_ptr<wchar_t, LocalFreer> owned(buffer);
  if (length == 0 || !buffer)
    return {};
  std::wstring message(buffer, length);
  // Line breaks and tabs become spaces so the message stays on one trace line.
  for (wchar_t& c : message)
    if (c == L'\r' || c == L'\n' || c == L'\t')
      c = L' ';
  // Trims the trailing spaces. For example, "Timed out\r\n" becomes "Timed out  ", and the resize
  // keeps 9 units. A message made only of blanks ends up empty.
  const size_t end = message.find_last_not_of(L' ');
  message.resize(end == std::wstring::npos ? 0 : end + 1);
  return message;
}

} // namespace

TraceSink DebugOutputSink() {
  return [](const std::wstring& line) { OutputDebugStringW(line.c_str()); };
}

std::wstring DescribeError(DWORD error) {
  // The HTTP mapping is checked first, so a code that HttpStatusOf recognises never reaches the
  // table or the system message.
  if (const std::optional<unsigned> status = HttpStatusOf(error))
    return L"HTTP status " + DecimalText(*status) + L": the server did not take the report";
  if (error == kPinMismatchError)
    return L"public key pin mismatch: the report server's key is not one this build pins";
  std::wstring text = L"error " + DecimalText(error);
  if (const wchar_t* name = ErrorName(error))
    text += std::wstring(L" (") + name + L")";
  const std::wstring message = SystemMessage(error);
  if (!message.empty())
    text += L": " + message;
  return text;
}

FailureTrace::FailureTrace(TraceSink sink) : sink_(std::move(sink)) {}

void FailureTrace::Failed(std::wstring_view what, DWORD error,
                          std::optional<uint32_t> waitMs) noexcept {
  try {
    std::lock_guard lock(lock_);
    // With std::less<>, the lookup takes the string_view directly, with no temporary wstring.
    const auto found = failing_.find(what);
    // The map is updated before the line is built. If building or writing the line fails, the new
    // state stays recorded and the line is not retried.
    if (found == failing_.end())
      failing_.emplace(what, error);
    else if (found->second == error)
      return;
    else
      found->second = error;
    std::wstring line = L"Quillmark: " + std::wstring(what) + L" failing: " + DescribeError(error);
    if (waitMs)
      line += L"; next attempt in " + DecimalText((*waitMs + 999) / 1000) + L" s";
    Write(line + L"\n");
  } catch (...) {
    // The trace only reports; losing a line must not change the caller's path.
  }
}

void FailureTrace::Succeeded(std::wstring_view what) noexcept {
  try {
    std::lock_guard lock(lock_);
    const auto found = failing_.find(what);
    // A kind that never failed, or that was already reported as recovered, writes nothing.
    if (found == failing_.end())
      return;
    failing_.erase(found);
    Write(L"Quillmark: " + std::wstring(what) + L" recovered\n");
  } catch (...) {
    // As in Failed: a lost line is the worst outcome.
  }
}

void FailureTrace::Write(const std::wstring& line) noexcept {
  // A trace built with an empty sink keeps its state but writes nothing.
  if (!sink_)
    return;
  try {
    sink_(line);
  } catch (...) {
    // A sink that throws loses its line, nothing more.
  }
}

} // namespace quillmark
