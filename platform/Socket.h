// Winsock made safe: the library for the life of an object, sockets and
// address lists that free themselves, and connecting within a time limit.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

namespace quillmark {

// Winsock for the life of one object.
class WinsockSession {
public:
  WinsockSession();
  ~WinsockSession();
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

  // 0 once started; else why it did not start.
  int error() const { return error_; }

private:
  int error_ = 0;
};

class ScopedSocket {
public:
  ScopedSocket() = default;
  explicit ScopedSocket(SOCKET s) : socket_(s) {}
  ScopedSocket(ScopedSocket&& other) noexcept
      : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  ScopedSocket& operator=(ScopedSocket&& other) noexcept {
    reset(std::exchange(other.socket_, INVALID_SOCKET));
    return *this;
  }
  ScopedSocket(const ScopedSocket&) = delete;
  ScopedSocket& operator=(const ScopedSocket&) = delete;
  ~ScopedSocket() { reset(); }

  SOCKET get() const { return socket_; }
  explicit operator bool() const { return socket_ != INVALID_SOCKET; }
  void reset(SOCKET s = INVALID_SOCKET) {
    if (socket_ != INVALID_SOCKET)
      closesocket(socket_);
    socket_ = s;
  }

private:
  SOCKET socket_ = INVALID_SOCKET;
};

struct AddressListFreer {
  void operator()(ADDRINFOW* list) const { FreeAddrInfoW(list); }
};
using ScopedAddressList = std::unique_ptr<ADDRINFOW, AddressListFreer>;

// How connecting to one address ended.
struct Connection {
  ScopedSocket socket;   // connected, non-blocking; empty on failure
  int error = 0;         // 0: connected
  bool timedOut = false; // no answer before the time ran out
};

// Connects to `address` within `timeoutMs`, which bounds the wait instead of
// the system's own connection time-out.
Connection ConnectWithin(const ADDRINFOW& address, DWORD timeoutMs);

// Resolves `host` and connects to `port` on each address it resolves to, in
// order, until one connection opens; `timeoutMs` bounds the attempts
// together. Fails with the resolution's error or the last attempt's.
Connection ConnectToHost(const std::wstring& host, unsigned short port, DWORD timeoutMs);

// Milliseconds left until a moment fixed at construction; 0 once it passed.
class Deadline {
public:
  explicit Deadline(DWORD ms) : end_(GetTickCount64() + ms) {}
  DWORD RemainingMs() const {
    const ULONGLONG now = GetTickCount64();
    return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
  }

private:
  ULONGLONG end_;
};

} // namespace quillmark
