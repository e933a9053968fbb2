/*
 * Tests the report server the way a host reaches it: start Winsock, resolve the name, then try
 * each address in turn under one shared time-out. The first address that connects ends the search.
 * Over plain HTTP that is Ok; over TLS, CheckHandshake judges the certificate by the system and,
 * when the build pins keys, by the pins. Only if every address fails does the check fail, listing
 * each outcome, and each failure's advice ends with when a host tries again.
 */
#include "diagnostics/ServerReachability.h"

#include "platform/FailureTrace.h"
#include "platform/NumberText.h"
#include "platform/Socket.h"
#include "platform/TlsHandshake.h"

#include <vector>

namespace quillmark {

namespace {

constexpr wchar_t kCheckName[] = L"report server";

// When a host tries again, for the advice of a check that failed.
constexpr wchar_t kNextAttempt[] =
    L"A running host tries again after a wait that starts at a second and doubles with each "
    L"failure up to 10 minutes (or as long as the server's Retry-After asks, up to an hour), "
    L"so the next attempt is due within 10 minutes; a host started now tries at once.";

// The numeric form of `address`: "192.0.2.1" or "2001:db8::1".
std::wstring AddressText(const ADDRINFOW& address) {
  // Asks for the numeric form only, into a buffer of NI_MAXHOST characters, then cuts it at the
  // first null.
  std::wstring text(NI_MAXHOST, L'\0');
  if (GetNameInfoW(address.ai_addr, static_cast<socklen_t>(address.ai_addrlen), text.data(),
                   static_cast<DWORD>(text.size()), nullptr, 0, NI_NUMERICHOST) != 0)
    return L"an address that cannot be shown";
  text.resize(text.find(L'\0'));
  return text;
}

// Starts timing when constructed. ElapsedMs turns performance-counter ticks into whole
// milliseconds, multiplying before dividing: at 10,000,000 ticks a second, 3,000 ticks give 0 ms
// and 30,000,000 ticks give 3000 ms.
class Stopwatch {
public:
  Stopwatch() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
  }

  LONGLONG ElapsedMs() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - start_.QuadPart) * 1000 / frequency_.QuadPart;
  }

private:
  LARGE_INTEGER frequency_{};
  LARGE_INTEGER start_{};
};

// A time-out is told first, as the loop's own time-out for an untried address carries an error
// too; a refusal is named apart from other errors.
std::wstring Outcome(const Connection& attempt, DWORD timeoutMs) {
  if (attempt.timedOut)
    return L"no answer within " + DecimalText(timeoutMs) + L" ms";
  if (attempt.error == WSAECONNREFUSED)
    return L"refused (" + DescribeError(static_cast<DWORD>(attempt.error)) + L")";
  return L"failed (" + DescribeError(static_cast<DWORD>(attempt.error)) + L")";
}

// What a handshake on the connection that opened shows; `connected` says
// how it opened.
CheckResult CheckHandshake(const ReportServer& server, SOCKET connection,
                           const std::wstring& connected, DWORD timeoutMs) {
  // The handshake gets the whole `timeoutMs` again, not what connecting left, and is timed on its
  // own.
  const Stopwatch handshaking;
  const Result<ScopedCertContext> certificate = TlsHandshake(connection, server.host, timeoutMs);
  const std::wstring handshake =
      L", completes a TLS handshake in " + DecimalText(handshaking.ElapsedMs()) + L" ms";
  // Without pins, the system's acceptance of the certificate is the whole test.
  if (certificate && server.publicKeyPins.empty())
    return CheckOk(kCheckName, connected + handshake + L", and the system accepts its certificate");
  if (certificate) {
    // The pin is made before it is compared, so a mismatch can show the key's pin and a failure to
    // make one is told apart.
    const Result<std::wstring> pin = PublicKeyPin((*certificate).get());
    if (!pin)
      return CheckFail(kCheckName,
                       connected + handshake + L", but its key's pin cannot be made: " +
                           DescribeError(pin.status().error()),
                       L"Repair the machine's cryptography (crypt32); a build that pins the "
                       L"server's key sends no report until it can check the key.");
    if (CheckPublicKeyPin((*certificate).get(), server.publicKeyPins).ok())
      return CheckOk(kCheckName, connected + handshake +
                                     L", the system accepts its certificate, and its key is "
                                     L"one this build pins");
    return CheckFail(
        kCheckName,
        connected + handshake + L" and the system accepts its certificate, but its key (pin " +
            *pin + L") is not one this build pins",
        L"This build reports only to a server whose public key it pins (QUILLMARK_REPORT_PIN). "
        L"Either the server has a new key, and the product needs a build that pins it, or "
        L"something between this machine and the server (a proxy or security product that "
        L"inspects TLS) shows a certificate of its own: such a build cannot report through "
        L"it. Reports wait in the job directory until the pinned key answers. " +
            std::wstring(kNextAttempt));
  }
  const DWORD error = certificate.status().error();
  // Certificate errors get advice about the certificate; any other error means the handshake
  // itself did not complete.
  if (IsCertificateError(error))
    return CheckFail(
        kCheckName,
        connected + L", but the system does not accept its certificate: " + DescribeError(error),
        L"Check that the server's certificate is current, issued for " + server.host +
            L" and sent with its intermediate certificates, and that this machine trusts its "
            L"root (Windows Update keeps the roots current). A proxy or security product that "
            L"inspects TLS shows a certificate of its own, whose root the machine must trust. "
            L"Reports wait in the job directory until the certificate is accepted. " +
            std::wstring(kNextAttempt));
  return CheckFail(
      kCheckName, connected + L", but no TLS handshake completes: " + DescribeError(error),
      L"Check that the server serves HTTPS at this port, and that nothing between this machine "
      L"and the server (a firewall, a proxy) stops TLS: reports wait in the job directory until "
      L"a handshake completes. " +
          std::wstring(kNextAttempt));
}

} // namespace

CheckResult CheckReportServer(const ReportServer& server, DWORD timeoutMs) {
  const std::wstring text = ReportServerText(server);
  // Winsock must start before any name is resolved or socket opened, and a failure ends the check.
  const WinsockSession winsock;
  if (winsock.error() != 0)
    return CheckFail(kCheckName,
                     L"Winsock does not start: " +
                         DescribeError(static_cast<DWORD>(winsock.error())),
                     L"Repair the machine's network setup (Winsock); the component cannot send "
                     L"reports until it starts.");

  ADDRINFOW hints{};
  // Any address family, so IPv4 and IPv6 addresses are both tried, in the order the resolver gives
  // them.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* resolved = nullptr;
  if (const int error =
          GetAddrInfoW(server.host.c_str(), DecimalText(server.port).c_str(), &hints, &resolved);
      error != 0)
    return CheckFail(
        kCheckName, server.host + L" does not resolve: " + DescribeError(static_cast<DWORD>(error)),
        L"Check the machine's DNS settings, its proxy and its firewall: reports "
        L"wait in the job directory until the report server's name resolves. " +
            std::wstring(kNextAttempt));
  const ScopedAddressList addresses(resolved);

  // The time-out bounds the connecting, not the name's resolution, which the
  // system bounds itself.
  const Stopwatch stopwatch;

  // One entry per address tried: "<address>: <outcome>".
  std::vector<std::wstring> failures;
  for (const ADDRINFOW* address = addresses.get(); address; address = address->ai_next) {
    // Each address gets what is left of the single budget: with 5000 ms and a first address
    // failing after 4200 ms, the second has 800 ms. Once nothing is left, the rest are recorded as
    // timed out without a try.
    const LONGLONG remaining = static_cast<LONGLONG>(timeoutMs) - stopwatch.ElapsedMs();
    const Stopwatch connecting;
    Connection attempt;
    if (remaining > 0) {
      attempt = ConnectWithin(*address, static_cast<DWORD>(remaining));
    } else {
      attempt.error = WSAETIMEDOUT;
      attempt.timedOut = true;
    }
    if (attempt.error == 0) {
      const std::wstring connected = text + L" resolves to " + AddressText(*address) +
                                     L", connects in " + DecimalText(connecting.ElapsedMs()) +
                                     L" ms";
      if (!server.secure)
        return CheckOk(kCheckName, connected);
      // `attempt` stays alive through the handshake, which uses its socket.
      return CheckHandshake(server, attempt.socket.get(), connected, timeoutMs);
    }
    // Every failed address is recorded, so when none connects the failure shows all of them.
    failures.push_back(AddressText(*address) + L": " + Outcome(attempt, timeoutMs));
  }

  std::wstring found = text + L" does not connect: ";
  for (size_t i = 0; i < failures.size(); ++i)
    found += (i > 0 ? L"; " : L"") + failures[i];
  return CheckFail(kCheckName, found,
                   L"Check the firewall and the proxy between this machine and the report "
                   L"server, and that the server is up: reports wait in the job directory "
                   L"until a connection opens. " +
                       std::wstring(kNextAttempt));
}

} // namespace quillmark
