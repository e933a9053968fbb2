#include <winsock2.h>
#include <ws2tcpip.h>

#include "diagnostics/ServerReachability.h"

#include "platform/FailureTrace.h"
#include "platform/NumberText.h"

#include <memory>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

constexpr wchar_t kCheckName[] = L"report server";

// When a host tries again, for the advice of a check that failed.
constexpr wchar_t kNextAttempt[] =
    L"A running host tries again after a wait that starts at a second and doubles with each "
    L"failure up to 10 minutes (or as long as the server's Retry-After asks, up to an hour), "
    L"so the next attempt is due within 10 minutes; a host started now tries at once.";

// Winsock for the life of one check.
class WinsockSession {
public:
  WinsockSession() {
    WSADATA data;
    error_ = WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockSession() {
    if (error_ == 0)
      WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

  int error() const { return error_; }

private:
  int error_ = 0;
};

class ScopedSocket {
public:
  explicit ScopedSocket(SOCKET s) : socket_(s) {}
  ~ScopedSocket() {
    if (socket_ != INVALID_SOCKET)
      closesocket(socket_);
  }
  ScopedSocket(const ScopedSocket&) = delete;
  ScopedSocket& operator=(const ScopedSocket&) = delete;

  SOCKET get() const { return socket_; }
  explicit operator bool() const { return socket_ != INVALID_SOCKET; }

private:
  SOCKET socket_;
};

struct AddressListFreer {
  void operator()(ADDRINFOW* list) const { FreeAddrInfoW(list); }
};
using ScopedAddressList = std::unique_ptr<ADDRINFOW, AddressListFreer>;

// The numeric form of `address`: "192.0.2.1" or "2001:db8::1".
std::wstring AddressText(const ADDRINFOW& address) {
  std::wstring text(NI_MAXHOST, L'\0');
  if (GetNameInfoW(address.ai_addr, static_cast<socklen_t>(address.ai_addrlen), text.data(),
                   static_cast<DWORD>(text.size()), nullptr, 0, NI_NUMERICHOST) != 0)
    return L"an address that cannot be shown";
  text.resize(text.find(L'\0'));
  return text;
}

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

// How one connection attempt ended.
struct Attempt {
  int error = 0;         // 0: connected
  bool timedOut = false; // no answer before the time ran out
};

Attempt Connect(const ADDRINFOW& address, LONGLONG remainingMs) {
  const ScopedSocket s(socket(address.ai_family, address.ai_socktype, address.ai_protocol));
  if (!s)
    return {WSAGetLastError()};
  // Non-blocking, so that select bounds the wait instead of the system's own
  // connection time-out.
  u_long nonBlocking = 1;
  if (ioctlsocket(s.get(), FIONBIO, &nonBlocking) != 0)
    return {WSAGetLastError()};
  if (connect(s.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0)
    return {};
  if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK)
    return {error};

  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s.get(), &writable);
  FD_SET(s.get(), &failed);
  timeval timeout{static_cast<long>(remainingMs / 1000),
                  static_cast<long>(remainingMs % 1000 * 1000)};
  const int ready = select(0, nullptr, &writable, &failed, &timeout);
  if (ready == SOCKET_ERROR)
    return {WSAGetLastError()};
  if (ready == 0)
    return {WSAETIMEDOUT, true};
  // A failed connection shows in the failed set; its reason is the socket's
  // pending error.
  int error = 0;
  int size = sizeof(error);
  if (getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
    return {WSAGetLastError()};
  if (error == 0 && FD_ISSET(s.get(), &failed))
    error = WSAECONNREFUSED;
  return {error};
}

std::wstring Outcome(const Attempt& attempt, DWORD timeoutMs) {
  if (attempt.timedOut)
    return L"no answer within " + DecimalText(timeoutMs) + L" ms";
  if (attempt.error == WSAECONNREFUSED)
    return L"refused (" + DescribeError(static_cast<DWORD>(attempt.error)) + L")";
  return L"failed (" + DescribeError(static_cast<DWORD>(attempt.error)) + L")";
}

} // namespace

CheckResult CheckReportServer(const std::wstring& host, unsigned short port, DWORD timeoutMs) {
  const std::wstring server = host + L":" + DecimalText(port);
  const WinsockSession winsock;
  if (winsock.error() != 0)
    return CheckFail(kCheckName,
                     L"Winsock does not start: " +
                         DescribeError(static_cast<DWORD>(winsock.error())),
                     L"Repair the machine's network setup (Winsock); the component cannot send "
                     L"reports until it starts.");

  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* resolved = nullptr;
  if (const int error = GetAddrInfoW(host.c_str(), DecimalText(port).c_str(), &hints, &resolved);
      error != 0)
    return CheckFail(kCheckName,
                     host + L" does not resolve: " + DescribeError(static_cast<DWORD>(error)),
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
    const LONGLONG remaining = static_cast<LONGLONG>(timeoutMs) - stopwatch.ElapsedMs();
    const Stopwatch connecting;
    const Attempt attempt =
        remaining > 0 ? Connect(*address, remaining) : Attempt{WSAETIMEDOUT, true};
    if (attempt.error == 0)
      return CheckOk(kCheckName, server + L" resolves to " + AddressText(*address) +
                                     L", connects in " + DecimalText(connecting.ElapsedMs()) +
                                     L" ms");
    failures.push_back(AddressText(*address) + L": " + Outcome(attempt, timeoutMs));
  }

  std::wstring found = server + L" does not connect: ";
  for (size_t i = 0; i < failures.size(); ++i)
    found += (i > 0 ? L"; " : L"") + failures[i];
  return CheckFail(kCheckName, found,
                   L"Check the firewall and the proxy between this machine and the report "
                   L"server, and that the server is up: reports wait in the job directory "
                   L"until a connection opens. " +
                       std::wstring(kNextAttempt));
}

} // namespace quillmark
