// Whether the report server can be reached from this machine: its name
// resolves and a TCP connection to its port opens.
#pragma once

#include "diagnostics/CheckResult.h"

#include <windows.h>

#include <string>

namespace quillmark {

// Resolves `host`, then connects to `port` on each address it resolves to, in
// order, until one connection opens; `timeoutMs` bounds all the attempts
// together. Nothing is sent: each connection is closed as soon as it opens.
// The finding is named "report server".
CheckResult CheckReportServer(const std::wstring& host, unsigned short port,
                              DWORD timeoutMs = 5000);

} // namespace quillmark
