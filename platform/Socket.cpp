#include "platform/Socket.h"

#include "platform/NumberText.h"

namespace quillmark {

WinsockSession::WinsockSession() {
  WSADATA data;
  error_ = WSAStartup(MAKEWORD(2, 2), &data);
}

WinsockSession::~WinsockSession() {
  if (error_ == 0)
    WSACleanup();
}

Connection ConnectWithin(const ADDRINFOW& address, DWORD timeoutMs) {
  Connection connection;
  ScopedSocket s(socket(address.ai_family, address.ai_socktype, address.ai_protocol));
  if (!s) {
    connection.error = WSAGetLastError();
    return connection;
  }
  u_long nonBlocking = 1;
  if (ioctlsocket(s.get(), FIONBIO, &nonBlocking) != 0) {
    connection.error = WSAGetLastError();
    return connection;
  }
  if (connect(s.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) {
    connection.socket = std::move(s);
    return connection;
  }
  if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK) {
    connection.error = error;
    return connection;
  }

  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s.get(), &writable);
  FD_SET(s.get(), &failed);
  timeval timeout{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000 * 1000)};
  const int ready = select(0, nullptr, &writable, &failed, &timeout);
  if (ready == SOCKET_ERROR) {
    connection.error = WSAGetLastError();
    return connection;
  }
  if (ready == 0) {
    connection.error = WSAETIMEDOUT;
    connection.timedOut = true;
    return connection;
  }
  // A failed connection shows in the failed set; its reason is the socket's
  // pending error.
  int error = 0;
  int size = sizeof(error);
  if (getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
    error = WSAGetLastError();
  else if (error == 0 && FD_ISSET(s.get(), &failed))
    error = WSAECONNREFUSED;
  connection.error = error;
  if (error == 0)
    connection.socket = std::move(s);
  return connection;
}

Connection ConnectToHost(const std::wstring& host, unsigned short port, DWORD timeoutMs) {
  const Deadline deadline(timeoutMs);
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* resolved = nullptr;
  Connection connection;
  if (const int error = GetAddrInfoW(host.c_str(), DecimalText(port).c_str(), &hints, &resolved)) {
    connection.error = error;
    return connection;
  }
  const ScopedAddressList addresses(resolved);
  for (const ADDRINFOW* address = addresses.get(); address; address = address->ai_next) {
    connection = ConnectWithin(*address, deadline.RemainingMs());
    if (connection.error == 0)
      break;
  }
  return connection;
}

} // namespace quillmark
