// The report requests sent to the report server: their paths and where they go.
#pragma once

#include "jobs/RetrySchedule.h"
#include "platform/Clock.h"
#include "platform/Status.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

class ReportingSwitch;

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

// Where report requests go: "http://host:port", or over TLS "https://...".
struct ReportServer {
  std::wstring host;
  unsigned short port = 80;
  bool secure = false;
  // Over TLS, the pins of the public keys the server may have (base64 of the
  // SHA-256 of the SubjectPublicKeyInfo); none: any key the system accepts.
  std::vector<std::wstring> publicKeyPins = {};
  bool operator==(const ReportServer&) const = default;
};

// The pins of a text that lists them separated by commas, blanks around
// each ignored.
std::vector<std::wstring> PinList(std::wstring_view text);

// A report server written "http://host[:port]" or "https://host[:port]", the
// scheme in any case, with nothing after it; the port defaults to 80 or 443.
// Nothing for any other text.
std::optional<ReportServer> ParseReportServer(std::wstring_view text);

// The server written in that form.
std::wstring ReportServerText(const ReportServer& server);

// Sends report requests. The report server's waits are the process's: after
// a failed request no other goes until the wait is over, so an unreachable or
// overloaded server gets one attempt an interval, not one a job.
class ReportSender {
public:
  // Sends to the server `reporting` names at the moment of each request;
  // `reporting`, `schedule` and `clock` must outlive the sender.
  ReportSender(const ReportingSwitch& reporting, RetrySchedule& schedule, const Clock& clock);
  ReportSender(const ReportSender&) = delete;
  ReportSender& operator=(const ReportSender&) = delete;

  // Sends the request for `path`. Succeeds once the server has taken the
  // report or said it never will (see HttpAnswer); otherwise fails with the
  // error of the failed step. While the server's wait lasts nothing is sent
  // and its last failure comes back at once; while reporting is off nothing
  // is sent either (ERROR_ACCESS_DISABLED_BY_POLICY).
  Status Send(const std::wstring& path);

  // The same, even while the server's wait lasts: for the one report a
  // host waits for before the product goes.
  Status SendNow(const std::wstring& path);

  // Requests actually tried, and sends that failed (tried or not).
  unsigned Attempts() const { return attempts_; }
  unsigned Failures() const { return failures_; }

private:
  Status Request(const std::wstring& path);

  const ReportingSwitch& reporting_;
  RetrySchedule& schedule_;
  const Clock& clock_;
  unsigned attempts_ = 0;
  unsigned failures_ = 0;
};

} // namespace quillmark
