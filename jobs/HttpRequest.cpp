#include "jobs/HttpRequest.h"

#include "platform/ScopedHandle.h"
#include "platform/Socket.h"
#include "platform/TlsHandshake.h"
#include "policy/DeliveryPolicy.h"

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

// The status code of the answer to `request`; 0 when none came back (a
// server or middlebox that closed or reset the connection without answering).
unsigned StatusCodeOf(HINTERNET request) {
  DWORD code = 0;
  DWORD size = sizeof(code);
  if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size,
                      nullptr))
    return 0;
  return code;
}

// The answer's Retry-After header, which is ASCII; empty when there is none
// or it is longer than any a server sends.
std::string RetryAfterOf(HINTERNET request) {
  constexpr DWORD kLongestValue = 256;
  DWORD size = 0;
  if (HttpQueryInfoW(request, HTTP_QUERY_RETRY_AFTER, nullptr, &size, nullptr) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0 ||
      size > kLongestValue * sizeof(wchar_t))
    return {};
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (!HttpQueryInfoW(request, HTTP_QUERY_RETRY_AFTER, value.data(), &size, nullptr))
    return {};
  value.resize(size / sizeof(wchar_t));
  std::string text;
  for (const wchar_t c : value)
    text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}

HttpAnswer Failed(Status status) {
  return HttpAnswer{status, 0, {}};
}

// The request's flags. Over TLS none may relax the system's certificate check
// (no INTERNET_FLAG_IGNORE_CERT_*, no SECURITY_FLAG_IGNORE_*), and redirects
// are not followed: Wine's WinINet follows one from https to plain http.
DWORD RequestFlags(const ReportServer& server) {
  DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE;
  if (server.secure)
    flags |= INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT;
  return flags;
}

// Whether the server's key is one the build pins, over a connection of its
// own. WinINet shows the certificate only once HttpSendRequest, which makes
// the handshake and sends the request in one call, has returned: a pinned
// build checks the key first, so that nothing goes to a server with another.
Status CheckPinnedKey(const ReportServer& server) {
  const WinsockSession winsock;
  if (winsock.error() != 0)
    return Status(static_cast<DWORD>(winsock.error()));
  const Deadline deadline(kTransferTimeoutMs);
  const Connection connection = ConnectToHost(server.host, server.port, deadline.RemainingMs());
  if (connection.error != 0)
    return Status(static_cast<DWORD>(connection.error));
  const Result<ScopedCertContext> certificate =
      TlsHandshake(connection.socket.get(), server.host, deadline.RemainingMs());
  if (!certificate)
    return certificate.status();
  return CheckPublicKeyPin((*certificate).get(), server.publicKeyPins);
}

// The same for the connection the request went over: a server that showed
// the pinned key to the check and another to WinINet has not taken the
// report.
Status CheckRequestKey(HINTERNET request, const ReportServer& server) {
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  DWORD size = sizeof(chain);
  if (!InternetQueryOptionW(request, INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT, &chain, &size))
    return Failure();
  const ScopedCertChain owned(chain);
  if (!chain || chain->cChain == 0 || chain->rgpChain[0]->cElement == 0)
    return Status(ERROR_INTERNET_SEC_INVALID_CERT);
  return CheckPublicKeyPin(chain->rgpChain[0]->rgpElement[0]->pCertContext, server.publicKeyPins);
}

} // namespace

HttpAnswer HttpGetRequest(const ReportServer& server, const wchar_t* path) {
  const bool pinned = server.secure && !server.publicKeyPins.empty();
  if (pinned)
    if (const Status key = CheckPinnedKey(server); !key.ok())
      return Failed(key);
  // Declared in this order, the handles close request first, root last.
  const ScopedInternetHandle root(
      InternetOpenW(L"Arkbin", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!root)
    return Failed(Failure());
  const ScopedInternetHandle connection(InternetConnectW(
      root.get(), server.host.c_str(), server.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection)
    return Failed(Failure());
  const ScopedInternetHandle request(HttpOpenRequestW(connection.get(), L"GET", path, L"HTTP/1.0",
                                                      nullptr, nullptr, RequestFlags(server), 0));
  if (!request)
    return Failed(Failure());
  LimitTransferTime(request.get());
  if (!HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0))
    return Failed(Failure());
  if (pinned)
    if (const Status key = CheckRequestKey(request.get(), server); !key.ok())
      return Failed(key);
  HttpAnswer answer{Status(), StatusCodeOf(request.get()), RetryAfterOf(request.get())};
  switch (MeaningOf(static_cast<int>(answer.httpStatus))) {
  case Answer::Delivered:
  case Answer::Refused:
    break;
  case Answer::NotTaken:
    answer.status = answer.httpStatus == 0 ? Status(ERROR_HTTP_INVALID_SERVER_RESPONSE)
                                           : Status(HttpStatusError(answer.httpStatus));
    break;
  }
  return answer;
}

} // namespace quillmark
