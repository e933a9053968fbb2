#include "jobs/HttpRequest.h"

#include "platform/ScopedHandle.h"

#include <wininet.h>

namespace quillmark {

namespace {

// The error of a step that just failed; never success, so a failure is never
// taken for a delivered report.
Status Failure() {
  const DWORD error = GetLastError();
  return Status(error != ERROR_SUCCESS ? error : ERROR_INTERNET_INTERNAL_ERROR);
}

// How long a request waits for the server to take it and to answer: the
// time-out Windows gives WinINet by default. Wine sets none, so a server that
// accepted a request and never answered would hold the worker for good.
constexpr DWORD kTransferTimeoutMs = 30000;

void LimitTransferTime(HINTERNET request) {
  DWORD timeout = kTransferTimeoutMs;
  InternetSetOptionW(request, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof(timeout));
  InternetSetOptionW(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout));
}

} // namespace

Status HttpGetRequest(const wchar_t* host, unsigned short port, const wchar_t* path) {
  // Declared in this order, the handles close request first, root last.
  const ScopedInternetHandle root(
      InternetOpenW(L"Arkbin", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!root)
    return Failure();
  const ScopedInternetHandle connection(
      InternetConnectW(root.get(), host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection)
    return Failure();
  const ScopedInternetHandle request(HttpOpenRequestW(connection.get(), L"GET", path, L"HTTP/1.0",
                                                      nullptr, nullptr,
                                                      INTERNET_FLAG_NO_CACHE_WRITE, 0));
  if (!request)
    return Failure();
  LimitTransferTime(request.get());
  if (!HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0))
    return Failure();
  return Status();
}

} // namespace quillmark
