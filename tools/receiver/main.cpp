// qmreceiver: the report server for the demo and for trying the component on
// this machine. Prints one line per report or upload, keeps them in its
// database and answers with 200; or prints that database's summary.
#include "ReportReceiver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace {

ReportReceiver* running = nullptr;

// Stopping only closes the listening socket, which a signal handler may do.
void StopOnSignal(int) {
  if (running)
    running->Stop();
}

int Usage() {
  std::cerr << "usage: qmreceiver [--host ADDRESS] [--port N] [--port-file FILE] "
               "[--request-log FILE] [--database FILE]\n"
               "       qmreceiver --database FILE --summary\n"
               "  Listens on ADDRESS (default 127.0.0.1) at port N (default: any free port),\n"
               "  prints the port, then one line per request. --port-file writes the port\n"
               "  to FILE once listening; --request-log appends each raw request line to FILE;\n"
               "  --database keeps reports and uploaded files in the SQLite database FILE\n"
               "  (default: in memory only). --summary prints what FILE holds per machine.\n";
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string portFile;
  std::string requestLog;
  std::string database;
  bool summary = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--summary") {
      summary = true;
      continue;
    }
    if (i + 1 >= argc)
      return Usage();
    const std::string value = argv[++i];
    if (arg == "--host") {
      host = value;
    } else if (arg == "--port") {
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || number < 0 || number > 65535)
        return Usage();
      port = static_cast<int>(number);
    } else if (arg == "--port-file") {
      portFile = value;
    } else if (arg == "--request-log") {
      requestLog = value;
    } else if (arg == "--database") {
      database = value;
    } else {
      return Usage();
    }
  }

  if (summary && database.empty())
    return Usage();
  std::optional<ReportStore> store;
  try {
    store.emplace(database.empty() ? ":memory:" : database);
    if (summary) {
      store->PrintSummary(std::cout);
      return 0;
    }
  } catch (const StoreError& error) {
    std::cerr << "qmreceiver: " << error.what() << "\n";
    return 1;
  }

  ReportReceiver receiver(std::cout, requestLog, *store);
  const int bound = receiver.Bind(host, port);
  if (bound < 0) {
    std::cerr << "qmreceiver: cannot listen on " << host << ":" << port << "\n";
    return 1;
  }
  std::cout << "listening on " << host << ":" << bound << std::endl;
  if (!portFile.empty()) {
    // Written whole under another name first, so a reader never sees half.
    const std::string partial = portFile + ".partial";
    std::ofstream(partial) << bound << "\n";
    std::rename(partial.c_str(), portFile.c_str());
  }

  running = &receiver;
  std::signal(SIGINT, StopOnSignal);
  std::signal(SIGTERM, StopOnSignal);
  return receiver.Serve() ? 0 : 1;
}
