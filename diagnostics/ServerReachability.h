// Whether the report server can be reached from this machine: its name
// resolves, a TCP connection to its port opens and, over TLS, a handshake
// completes with a certificate the system accepts.
#pragma once

#include "diagnostics/CheckResult.h"
#include "jobs/ReportRequest.h"

#include <windows.h>

#include <string>

namespace quillmark {

// Resolves the server's host, then connects to its port on each address it
// resolves to, in order, until one connection opens; `timeoutMs` bounds all
// the attempts together. Over TLS a handshake follows on that connection,
// within as long again, and the system checks the server's certificate as it
// does for the component's requests; a certificate it does not accept is
// named by its WinINet error. With public key pins, the key must be one of
// them. No request is sent: the connection is closed
// once it opened, or once its handshake ended. The finding is named "report
// server".
CheckResult CheckReportServer(const ReportServer& server, DWORD timeoutMs = 5000);

} // namespace quillmark
