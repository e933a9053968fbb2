// A report server for tests: listens on 127.0.0.1, records every request
// exactly as it arrived, and answers with a chosen status, holds the answer
// back until the test lets it go, or aborts the connection unanswered.
#pragma once

#include <winsock2.h>

#include <windows.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_http {

// Winsock, loaded at run time so that the test programs link only what the
// component itself links.
class Winsock {
public:
  static const Winsock& Get() {
    static const Winsock winsock;
    return winsock;
  }

  decltype(&::socket) socket;
  decltype(&::bind) bind;
  decltype(&::listen) listen;
  decltype(&::accept) accept;
  decltype(&::recv) recv;
  decltype(&::send) send;
  decltype(&::select) select;
  decltype(&::shutdown) shutdown;
  decltype(&::closesocket) closesocket;
  decltype(&::getsockname) getsockname;
  decltype(&::setsockopt) setsockopt;

private:
  Winsock() {
    module_ = LoadLibraryW(L"ws2_32.dll");
    if (!module_)
      throw std::runtime_error("ws2_32.dll cannot be loaded");
    Load(socket, "socket");
    Load(bind, "bind");
    Load(listen, "listen");
    Load(accept, "accept");
    Load(recv, "recv");
    Load(send, "send");
    Load(select, "select");
    Load(shutdown, "shutdown");
    Load(closesocket, "closesocket");
    Load(getsockname, "getsockname");
    Load(setsockopt, "setsockopt");
    decltype(&::WSAStartup) startup = nullptr;
    Load(startup, "WSAStartup");
    WSADATA data;
    if (startup(MAKEWORD(2, 2), &data) != 0)
      throw std::runtime_error("Winsock does not start");
  }

  template <typename Function> void Load(Function& function, const char* name) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    if (!function)
      throw std::runtime_error(std::string("ws2_32.dll lacks ") + name);
  }

  HMODULE module_ = nullptr; // kept loaded for the life of the test program
};

class Socket {
public:
  Socket() = default;
  explicit Socket(SOCKET s) : socket_(s) {}
  Socket(Socket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  Socket& operator=(Socket&& other) noexcept {
    Close();
    socket_ = std::exchange(other.socket_, INVALID_SOCKET);
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { Close(); }

  SOCKET get() const { return socket_; }
  explicit operator bool() const { return socket_ != INVALID_SOCKET; }
  void Close() {
    if (socket_ != INVALID_SOCKET)
      Winsock::Get().closesocket(std::exchange(socket_, INVALID_SOCKET));
  }

private:
  SOCKET socket_ = INVALID_SOCKET;
};

// Waits up to `ms` for `s` to become readable (a connection or data).
inline bool Readable(SOCKET s, long ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval timeout{ms / 1000, (ms % 1000) * 1000};
  return Winsock::Get().select(0, &set, nullptr, nullptr, &timeout) == 1;
}

// A socket listening on 127.0.0.1 at `port` (0: any free port).
inline Socket ListenOnLoopback(unsigned short port) {
  const Winsock& ws = Winsock::Get();
  Socket listener(ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!listener)
    throw std::runtime_error("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = static_cast<u_short>((port >> 8) | ((port & 0xFF) << 8));
  address.sin_addr.s_addr = 0x0100007F; // 127.0.0.1 in network order
  if (ws.bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ws.listen(listener.get(), SOMAXCONN) != 0)
    throw std::runtime_error("cannot listen on loopback");
  return listener;
}

inline unsigned short PortOf(const Socket& s) {
  sockaddr_in address{};
  int size = sizeof(address);
  Winsock::Get().getsockname(s.get(), reinterpret_cast<sockaddr*>(&address), &size);
  return static_cast<unsigned short>((address.sin_port >> 8) | ((address.sin_port & 0xFF) << 8));
}

// A loopback port on which nothing listens: connecting to it is refused.
inline unsigned short RefusingPort() {
  return PortOf(ListenOnLoopback(0));
}

class LoopbackHttpServer {
public:
  // Held answers wait until Release; reset requests get no answer, their
  // connection is aborted; closed ones get no answer either, their
  // connection is closed in order.
  static constexpr int kHold = 0;
  static constexpr int kReset = -1;
  static constexpr int kClose = -2;

  // Starts serving on `port` (0: any free port) with the answer `status`.
  explicit LoopbackHttpServer(int status = 200, unsigned short port = 0)
      : listener_(ListenOnLoopback(port)), port_(PortOf(listener_)), status_(status),
        thread_([this] { Serve(); }) {}

  ~LoopbackHttpServer() {
    {
      std::lock_guard lock(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  unsigned short Port() const { return port_; }

  // Answers held requests, and every later one, with `status` and the header
  // lines `headers` (each ending in "\r\n").
  void Release(int status = 200, std::string headers = {}) {
    {
      std::lock_guard lock(lock_);
      status_ = status;
      headers_ = std::move(headers);
    }
    changed_.notify_all();
  }

  // Every request so far, as received: request line, headers, blank line and
  // whatever the client sent after them.
  std::vector<std::string> Requests() const {
    std::lock_guard lock(lock_);
    return requests_;
  }

  // Waits until `count` requests have arrived; false on time-out.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  }

private:
  // Each connection is served on its own thread, so a held answer does not
  // keep later requests from being received and recorded.
  void Serve() {
    std::vector<std::thread> connections;
    while (!Stopping()) {
      if (!Readable(listener_.get(), 50))
        continue;
      Socket client(Winsock::Get().accept(listener_.get(), nullptr, nullptr));
      if (client)
        connections.emplace_back([this, client = std::move(client)] { Handle(client); });
    }
    for (std::thread& connection : connections)
      connection.join();
  }

  void Handle(const Socket& client) {
    const std::string request = ReceiveRequest(client);
    int status = 0;
    std::string headers;
    {
      std::unique_lock lock(lock_);
      requests_.push_back(request);
      changed_.notify_all();
      changed_.wait(lock, [&] { return stopping_ || status_ != kHold; });
      status = status_;
      headers = headers_;
    }
    const Winsock& ws = Winsock::Get();
    if (status == kReset) {
      // Closing with a zero linger time aborts the connection.
      const linger reset{1, 0};
      ws.setsockopt(client.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
                    sizeof(reset));
      return;
    }
    if (status == kHold || status == kClose)
      return; // the connection closes unanswered
    const std::string answer = "HTTP/1.0 " + std::to_string(status) + " Answer\r\n" + headers +
                               "Content-Length: 0\r\nConnection: close\r\n\r\n";
    ws.send(client.get(), answer.data(), static_cast<int>(answer.size()), 0);
    ws.shutdown(client.get(), SD_SEND);
    // Let the client read the answer before the connection goes.
    char byte;
    while (Readable(client.get(), 2000) && ws.recv(client.get(), &byte, 1, 0) > 0) {
    }
  }

  // The head up to its blank line, then the body its Content-Length
  // announces, or else anything that follows at once.
  static std::string ReceiveRequest(const Socket& client) {
    std::string received;
    char chunk[1024];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t expected = std::string::npos; // the whole request's size, once known
    bool headComplete = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (expected != std::string::npos && received.size() >= expected)
        break;
      const bool bodyPending = expected != std::string::npos;
      if (!Readable(client.get(), headComplete && !bodyPending ? 20 : 100)) {
        if (headComplete && !bodyPending)
          break;
        continue;
      }
      const int got = Winsock::Get().recv(client.get(), chunk, sizeof(chunk), 0);
      if (got <= 0)
        break;
      received.append(chunk, got);
      const size_t headEnd = received.find("\r\n\r\n");
      if (!headComplete && headEnd != std::string::npos) {
        headComplete = true;
        if (const auto length = ContentLength(received.substr(0, headEnd)))
          expected = headEnd + 4 + *length;
      }
    }
    return received;
  }

  // The value of the head's Content-Length header, if it has one.
  static std::optional<size_t> ContentLength(std::string head) {
    for (char& c : head)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string name = "\r\ncontent-length:";
    const size_t at = head.find(name);
    if (at == std::string::npos)
      return std::nullopt;
    return static_cast<size_t>(std::strtoul(head.c_str() + at + name.size(), nullptr, 10));
  }

  bool Stopping() const {
    std::lock_guard lock(lock_);
    return stopping_;
  }

  Socket listener_;
  unsigned short port_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  int status_;
  std::string headers_;
  bool stopping_ = false;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A recorded request taken apart: its first line, its header lines in the
// order sent, and whatever followed the blank line.
struct RequestParts {
  std::string line;
  std::vector<std::string> headers;
  std::string body;
};

inline RequestParts SplitRequest(const std::string& request) {
  RequestParts parts;
  const size_t headEnd = request.find("\r\n\r\n");
  if (headEnd != std::string::npos)
    parts.body = request.substr(headEnd + 4);
  const std::string head = request.substr(0, headEnd);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(head.substr(start, end - start));
  lines.push_back(head.substr(start));
  parts.line = lines.front();
  parts.headers.assign(lines.begin() + 1, lines.end());
  return parts;
}

// The request line of each request the server received, in order.
inline std::vector<std::string> RequestLines(const LoopbackHttpServer& server) {
  std::vector<std::string> lines;
  for (const std::string& request : server.Requests())
    lines.push_back(SplitRequest(request).line);
  return lines;
}

} // namespace testing_http
