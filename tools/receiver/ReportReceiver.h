// A report server for the local machine: takes every request, prints one
// line for it and answers it.
#pragma once

#include <httplib.h>

#include <mutex>
#include <ostream>
#include <string>

class ReportReceiver {
public:
  // Prints to `out`; when `requestLog` is not empty, also appends each raw
  // request line to that file.
  ReportReceiver(std::ostream& out, std::string requestLog);

  // Binds `host` at `port`, any free port for 0. Returns the port, or -1.
  int Bind(const std::string& host, int port);

  // Serves on the bound port until Stop. False when it could not serve.
  bool Serve();
  void Stop();
  bool IsRunning() const;

private:
  void Answer(const httplib::Request& request, httplib::Response& response);

  httplib::Server server_;
  std::mutex outputLock_;
  std::ostream& out_;
  std::string requestLog_;
};
