// The receiver's SQLite database: every report received, every uploaded
// file byte for byte, and what the uploads say per machine (scan items,
// profile values), for a summary per machine.
#pragma once

#include "ReportDecoder.h"

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>

class StoreError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class ReportStore {
public:
  // Opens or creates the database at `path` (":memory:" for one that lives
  // as long as the object). Throws StoreError when it cannot.
  explicit ReportStore(const std::string& path);

  // Each throws StoreError when the database refuses the write.
  void AddReport(const Report& report);
  // Keeps the file and what it says; returns the machine it came from,
  // empty when it names none.
  std::string AddUpload(int kind, const std::string& name, const std::string& content);

  // Per machine: last heartbeat, install and uninstall reports, scan items
  // and profile values.
  void PrintSummary(std::ostream& out);

private:
  struct Closer {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
  };

  void Execute(const char* sql);

  std::mutex lock_; // one connection serves every request thread
  std::unique_ptr<sqlite3, Closer> database_;
};
