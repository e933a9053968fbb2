#include "ReportReceiver.h"

#include "ReportDecoder.h"

#include <fstream>
#include <utility>

ReportReceiver::ReportReceiver(std::ostream& out, std::string requestLog)
    : out_(out), requestLog_(std::move(requestLog)) {
  // Every request, whatever its method or path, is shown and answered here.
  server_.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
        return httplib::Server::HandlerResponse::Handled;
      });
}

int ReportReceiver::Bind(const std::string& host, int port) {
  if (port == 0)
    return server_.bind_to_any_port(host);
  return server_.bind_to_port(host, port) ? port : -1;
}

bool ReportReceiver::Serve() {
  return server_.listen_after_bind();
}

void ReportReceiver::Stop() {
  server_.stop();
}

bool ReportReceiver::IsRunning() const {
  return server_.is_running();
}

void ReportReceiver::Answer(const httplib::Request& request, httplib::Response& response) {
  const std::string line = request.method + " " + request.target + " " + request.version;
  const std::optional<Report> report =
      request.method == "GET" ? DecodeReport(request.target) : std::nullopt;
  response.status = report ? 200 : 404;

  // Requests arrive on several threads; their lines must not mix.
  std::lock_guard lock(outputLock_);
  if (report)
    out_ << DescribeReport(*report) << std::endl;
  else
    out_ << "not a report: " << line << std::endl;
  if (!requestLog_.empty()) {
    std::ofstream log(requestLog_, std::ios::app | std::ios::binary);
    log << line << '\n';
  }
}
