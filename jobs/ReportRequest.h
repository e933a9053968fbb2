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
// error of the failed step.
DWORD SendReport(const std::wstring& path);

// Points SendReport at another server, a test's own on loopback, until
// cleared.
void SetReportServerForTesting(const std::wstring& host, unsigned short port);
void ClearReportServerForTesting();
