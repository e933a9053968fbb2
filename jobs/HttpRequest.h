// The HTTP transmission of a report: one GET, whose answer's status says
// whether the report was taken.
#pragma once

#include "jobs/ReportRequest.h"
#include "platform/Status.h"

#include <windows.h>

#include <string>

namespace quillmark {

// What came of one request.
struct HttpAnswer {
  // Success when the server took the report (2xx, 3xx) or will never take it
  // (any other 4xx): either way the report is done with. Otherwise the
  // failure: the WinINet or Win32 error of the step that failed,
  // ERROR_HTTP_INVALID_SERVER_RESPONSE when no status line came back, or
  // HttpStatusError(n) for a 5xx, 407, 408 or 429.
  Status status;
  // The answer's status code; 0 without one.
  unsigned httpStatus = 0;
  // The answer's Retry-After header as it stands; empty without one.
  std::string retryAfter;
};

// Sends "GET `path` HTTP/1.0" to `server`, with no headers beyond the user
// agent and no body, and without the HTTP cache, and reads the answer's
// status. Blocks until then: a server that takes the request and never
// answers is given up after 30 seconds.
//
// Over TLS the system checks the server's certificate; one it does not accept
// fails the request as a refused connection would, with WinINet's error
// (ERROR_INTERNET_INVALID_CA, ERROR_INTERNET_SEC_CERT_CN_INVALID, ...), and
// nothing is sent. A redirect is not followed: its 3xx is the answer, so a
// report never leaves TLS for plain HTTP.
//
// A server with public key pins is first reached over a connection of its
// own, its handshake checked by the system and its key against the pins
// (within 30 seconds more): another key fails with kPinMismatchError and
// nothing is sent. The key of the request's own connection is checked too.
HttpAnswer HttpGetRequest(const ReportServer& server, const wchar_t* path);

} // namespace quillmark
