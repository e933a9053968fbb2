// The report requests sent to the report server: their paths and where they go.
#pragma once

#include "platform/Status.h"

#include <windows.h>

#include <string>

namespace quillmark {

// The report codes ("sc") the server tells the reports apart by.
enum class ReportCode {
  Heartbeat = 9,
  Uninstall = 10,
  TalInstall = 11,
  PymInstall = 12,
};

// "/urlrcv.php?mc=1&sc=<code>&uuid=<machineUuid>&ts=<timeStampText>", put
// together as it is: every part is digits and letters.
std::wstring ReportPath(ReportCode code, const std::wstring& machineUuid,
                        const std::wstring& timeStampText);

// Where report requests go.
struct ReportServer {
  std::wstring host;
  unsigned short port = 80;
};

// Whether `error` says the server could not be reached at all (refused,
// not found, no answer in time), rather than that one request failed.
bool IsServerUnreachable(DWORD error);

// Sends the report requests of one worker pass. After a request that could
// not reach the server, the other reports of the pass wait for the next pass
// instead of each trying again at once.
class ReportSender {
public:
  explicit ReportSender(ReportServer server);
  ReportSender(const ReportSender&) = delete;
  ReportSender& operator=(const ReportSender&) = delete;

  // Sends the request for `path`. Succeeds once the server has answered,
  // whatever the status; otherwise fails with the error of the failed step. A server
  // found unreachable is not tried again: the same error comes back at once.
  Status Send(const std::wstring& path);

  // Requests actually tried.
  unsigned Attempts() const { return attempts_; }

private:
  const ReportServer server_;
  unsigned attempts_ = 0;
  Status unreachable_;
};

} // namespace quillmark
