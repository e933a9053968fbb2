#include "ReportReceiver.h"

#include "ReportDecoder.h"
#include "UploadContent.h"

#include <charconv>
#include <fstream>
#include <utility>

namespace {

constexpr char kUploadPath[] = "/upload";

// Uploads larger than this are refused before they are read.
constexpr size_t kLargestUpload = 64 * 1024 * 1024;

std::optional<int> UploadKindOf(const httplib::Request& request) {
  if (!request.has_param("kind"))
    return std::nullopt;
  const std::string text = request.get_param_value("kind");
  int kind = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kind);
  if (error != std::errc() || end != text.data() + text.size() || kind < 0)
    return std::nullopt;
  return kind;
}

} // namespace

ReportReceiver::ReportReceiver(std::ostream& out, std::string requestLog, ReportStore& store)
    : out_(out), requestLog_(std::move(requestLog)), store_(store) {
  server_.set_payload_max_length(kLargestUpload);
  // Uploads go to their route, which reads the body first; every other
  // request, whatever its method or path, is shown and answered here.
  server_.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "POST" && request.path == kUploadPath)
          return httplib::Server::HandlerResponse::Unhandled;
        Answer(request, response);
        return httplib::Server::HandlerResponse::Handled;
      });
  server_.Post(kUploadPath, [this](const httplib::Request& request, httplib::Response& response) {
    Upload(request, response);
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
  const std::optional<Report> report =
      request.method == "GET" ? DecodeReport(request.target) : std::nullopt;
  if (!report) {
    response.status = 404;
    Record(request,
           "not a report: " + request.method + " " + request.target + " " + request.version);
    return;
  }
  try {
    store_.AddReport(*report);
    response.status = 200;
    Record(request, DescribeReport(*report));
  } catch (const StoreError& error) {
    // Not kept, so not accepted: the component sends it again later.
    response.status = 503;
    Record(request, DescribeReport(*report) + " not kept: " + error.what());
  }
}

void ReportReceiver::Upload(const httplib::Request& request, httplib::Response& response) {
  const std::optional<int> kind = UploadKindOf(request);
  const std::string name = request.has_param("name") ? request.get_param_value("name") : "";
  if (!kind || name.empty()) {
    response.status = 400;
    Record(request,
           "not an upload: " + request.method + " " + request.target + " " + request.version);
    return;
  }
  const std::string described = UploadKind(*kind) + " (kind=" + std::to_string(*kind) + ") \"" +
                                name + "\", " + std::to_string(request.body.size()) + " bytes";
  try {
    const std::string machine = store_.AddUpload(*kind, name, request.body);
    response.status = 200;
    Record(request, described + (machine.empty() ? "" : " from machine " + machine));
  } catch (const StoreError& error) {
    response.status = 503;
    Record(request, described + " not kept: " + error.what());
  }
}

void ReportReceiver::Record(const httplib::Request& request, const std::string& text) {
  // Requests arrive on several threads; their lines must not mix.
  std::lock_guard lock(outputLock_);
  out_ << text << std::endl;
  if (!requestLog_.empty()) {
    std::ofstream log(requestLog_, std::ios::app | std::ios::binary);
    log << request.method << " " << request.target << " " << request.version << '\n';
  }
}
