// The HTTP transmission of a report: one GET whose answer is never read.
#pragma once

#include "platform/Status.h"

#include <windows.h>

namespace quillmark {

// Sends "GET `path` HTTP/1.0" to `host`:`port`, with no headers beyond the
// user agent and no body, and without the HTTP cache. Returns 0 as soon as
// the server has answered, whatever the status; otherwise the WinINet or
// Win32 error of the step that failed. Blocks until then: a server that
// takes the request and never answers is given up after 30 seconds.
Status HttpGetRequest(const wchar_t* host, unsigned short port, const wchar_t* path);

} // namespace quillmark
