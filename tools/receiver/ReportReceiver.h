// A report server for the local machine: takes every request, prints one
// line for it, keeps the reports and uploaded files in its store and answers.
#pragma once

#include "ReportStore.h"

#include <httplib.h>

#include <mutex>
#include <ostream>
#include <string>

class ReportReceiver {
public:
  // Prints to `out` and keeps what arrives in `store`; when `requestLog` is
  // not empty, also appends each raw request line to that file.
  ReportReceiver(std::ostream& out, std::string requestLog, ReportStore& store);

  // Binds `host` at `port`, any free port for 0. Returns the port, or -1.
  int Bind(const std::string& host, int port);

  // Serves on the bound port until Stop. False when it could not serve.
  bool Serve();
  void Stop();
  bool IsRunning() const;

private:
  void Answer(const httplib::Request& request, httplib::Response& response);
  void Upload(const httplib::Request& request, httplib::Response& response);
  // Prints `text` and logs the request line, neither mixed with another's.
  void Record(const httplib::Request& request, const std::string& text);

  httplib::Server server_;
  std::mutex outputLock_;
  std::ostream& out_;
  std::string requestLog_;
  ReportStore& store_;
};
