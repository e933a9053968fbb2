// The report requests sent to the report server: their paths and where they go.
#pragma once

#include <windows.h>

#include <string>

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

// Sends the request for `path` to the report server this build names.
// Returns 0 once the server has answered, whatever the status; otherwise the
// error of the failed step. Within a ReportPass on this thread, a server
// found unreachable is not tried again: the same error comes back at once.
DWORD SendReport(const std::wstring& path);

// Whether `error` says the server could not be reached at all (refused,
// not found, no answer in time), rather than that one request failed.
bool IsServerUnreachable(DWORD error);

// One worker pass's sending, on the thread that makes it: after a request
// that could not reach the server, the other reports of the pass wait for
// the next pass instead of each trying again at once.
class ReportPass {
public:
  ReportPass();
  ~ReportPass();
  ReportPass(const ReportPass&) = delete;
  ReportPass& operator=(const ReportPass&) = delete;

  // Requests actually tried in this pass.
  unsigned Attempts() const { return attempts_; }

private:
  friend DWORD SendReport(const std::wstring& path);
  ReportPass* previous_;
  unsigned attempts_ = 0;
  DWORD unreachable_ = ERROR_SUCCESS;
};

// Points SendReport at another server, a test's own on loopback, until
// cleared.
void SetReportServerForTesting(const std::wstring& host, unsigned short port);
void ClearReportServerForTesting();
