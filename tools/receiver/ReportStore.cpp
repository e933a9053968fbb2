/*
 * Keeps received reports and uploads in one SQLite connection, creating the four tables on open if
 * they are missing. Statement wraps prepare, in-order binding, stepping and column reads, and
 * turns any SQLite failure into StoreError. AddUpload parses the upload before taking the lock,
 * then writes the raw file and its parsed rows in one transaction. PrintSummary holds the lock
 * while it walks every machine and runs one query per section through PrintRows.
 */
#include "ReportStore.h"

#include "UploadContent.h"

namespace {

// IF NOT EXISTS lets an existing database be reopened with its rows kept. The UNIQUE over every
// scan_items column, together with INSERT OR IGNORE, stores an item repeated by a later scan only
// once. The (machine, key) primary key, together with INSERT OR REPLACE, keeps only the latest
// value of each profile key per machine.
constexpr char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY, received TEXT NOT NULL DEFAULT (datetime('now')),
  code INTEGER NOT NULL, machine TEXT NOT NULL, stamp TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS uploads (
  id INTEGER PRIMARY KEY, received TEXT NOT NULL DEFAULT (datetime('now')),
  kind INTEGER NOT NULL, name TEXT NOT NULL, machine TEXT NOT NULL, content BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS scan_items (
  machine TEXT NOT NULL, key_path TEXT NOT NULL, value_name TEXT NOT NULL,
  file_name TEXT NOT NULL, file_path TEXT NOT NULL, version TEXT NOT NULL, md5 TEXT NOT NULL,
  company TEXT NOT NULL, description TEXT NOT NULL, enabled TEXT NOT NULL,
  UNIQUE (machine, key_path, value_name, file_name, file_path, version, md5, company,
          description, enabled));
CREATE TABLE IF NOT EXISTS profile_values (
  machine TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY (machine, key));
)";

// Lets unique_ptr finalize the prepared statement when a Statement goes out of scope, including
// when a StoreError unwinds it.
struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A prepared statement whose parameters are bound in order.
class Statement {
public:
  Statement(sqlite3* database, const char* sql) : database_(database) {
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(database, sql, -1, &prepared, nullptr) != SQLITE_OK)
      throw StoreError(sqlite3_errmsg(database));
    // Reset only after success, so a failed prepare never hands a statement to the closer.
    statement_.reset(prepared);
  }

  // The next parameter of the statement, in order.
  Statement& Param(const std::string& text) {
    // bound_ starts at 0 and is pre-incremented, giving the 1-based indexes SQLite expects.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as Attribute results may
    // die before Step.
    Check(sqlite3_bind_text(statement_.get(), ++bound_, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Param(int number) {
    Check(sqlite3_bind_int(statement_.get(), ++bound_, number));
    return *this;
  }
  Statement& BlobParam(const std::string& bytes) {
    Check(sqlite3_bind_blob(statement_.get(), ++bound_, bytes.data(),
                            static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
  }

  // Steps once; true while there is a row to read.
  bool Step() {
    // Any result other than a row or completion, such as a constraint or busy failure, throws with
    // the connection's message.
    const int result = sqlite3_step(statement_.get());
    if (result != SQLITE_ROW && result != SQLITE_DONE)
      throw StoreError(sqlite3_errmsg(database_));
    return result == SQLITE_ROW;
  }

  std::string Text(int column) const {
    // A NULL column gives an empty string. The length comes from sqlite3_column_bytes, read after
    // the text, so embedded zero bytes are kept.
    const auto* text = sqlite3_column_text(statement_.get(), column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              sqlite3_column_bytes(statement_.get(), column))
                : std::string();
  }
  int Number(int column) const { return sqlite3_column_int(statement_.get(), column); }

private:
  void Check(int result) const {
    if (result != SQLITE_OK)
      throw StoreError(sqlite3_errmsg(database_));
  }

  sqlite3* database_;
  std::unique_ptr<sqlite3_stmt, StatementCloser> statement_;
  int bound_ = 0;
};

// A missing attribute becomes an empty string, which still satisfies the NOT NULL columns of
// scan_items.
std::string Attribute(const ScanItem& item, const char* name) {
  const auto found = item.find(name);
  return found == item.end() ? std::string() : found->second;
}

// Prints `heading`, then a line made by `line` for each row `sql` gives for
// `machine`, or "none" when there is no row.
template <typename Line>
void PrintRows(std::ostream& out, sqlite3* database, const char* sql, const std::string& machine,
               const char* heading, Line line) {
  // `sql` must have exactly one parameter, the machine.
  Statement rows(database, sql);
  rows.Param(machine);
  out << "  " << heading << ":\n";
  bool any = false;
  while (rows.Step()) {
    any = true;
    out << "    " << line(rows) << "\n";
  }
  if (!any)
    out << "    none\n";
}

} // namespace

ReportStore::ReportStore(const std::string& path) {
  sqlite3* opened = nullptr;
  const int result = sqlite3_open(path.c_str(), &opened);
  // The handle is owned before the result is checked, because sqlite3_open can hand back a handle
  // even when it fails, and the closer then releases it.
  database_.reset(opened);
  if (result != SQLITE_OK)
    throw StoreError("cannot open " + path + ": " +
                     (opened ? sqlite3_errmsg(opened) : sqlite3_errstr(result)));
  // Another process reading the summary may hold the file for a moment.
  sqlite3_busy_timeout(database_.get(), 5000);
  // sqlite3_exec runs every statement in the schema text, which prepare_v2 would stop after the
  // first.
  Execute(kSchema);
}

void ReportStore::Execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(database_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The message is copied before sqlite3_free releases it.
    const std::string text = message ? message : "database error";
    sqlite3_free(message);
    throw StoreError(text);
  }
}

void ReportStore::AddReport(const Report& report) {
  std::lock_guard lock(lock_);
  Statement(database_.get(), "INSERT INTO reports (code, machine, stamp) VALUES (?, ?, ?)")
      .Param(report.code)
      .Param(report.machine)
      .Param(report.stamp)
      .Step();
}

std::string ReportStore::AddUpload(int kind, const std::string& name, const std::string& content) {
  std::string machine;
  ScanContent scan;
  ProfileContent profile;
  // Parsing happens before the lock is taken. Any other kind leaves `machine` empty, so the file
  // is stored with an empty machine and no parsed rows.
  if (kind == kScanUploadKind) {
    scan = ReadScanReport(content);
    machine = scan.machine;
  } else if (kind == kProfileUploadKind) {
    profile = ReadProfileReport(content);
    machine = profile.machine;
  }

  std::lock_guard lock(lock_);
  // The file and what it says are kept together or not at all.
  Execute("BEGIN");
  try {
    Statement(database_.get(),
              "INSERT INTO uploads (kind, name, machine, content) VALUES (?, ?, ?, ?)")
        .Param(kind)
        .Param(name)
        .Param(machine)
        .BlobParam(content)
        .Step();
    // A scan or profile that names no machine keeps its file but adds no items or values. Only one
    // of the two loops below has anything to write, matching the kind parsed above.
    if (!machine.empty()) {
      for (const ScanItem& item : scan.items) {
        Statement insert(database_.get(),
                         "INSERT OR IGNORE INTO scan_items VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.Param(machine)
            .Param(Attribute(item, "KeyPath"))
            .Param(Attribute(item, "ValueName"))
            .Param(Attribute(item, "FileName"))
            .Param(Attribute(item, "FilePath"));
        for (const char* attribute : {"Ver", "MD5", "Comp", "Desc", "Enable"})
          insert.Param(Attribute(item, attribute));
        insert.Step();
      }
      for (const auto& [key, value] : profile.values)
        Statement(database_.get(), "INSERT OR REPLACE INTO profile_values VALUES (?, ?, ?)")
            .Param(machine)
            .Param(key)
            .Param(value)
            .Step();
    }
    // A failed COMMIT also reaches the catch and is rolled back.
    Execute("COMMIT");
  } catch (...) {
    // The rollback's own result is ignored so that the original error is the one rethrown.
    sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return machine;
}

void ReportStore::PrintSummary(std::ostream& out) {
  std::lock_guard lock(lock_);
  // UNION removes duplicates, so a machine seen in both tables is listed once. Uploads with an
  // empty machine are left out.
  Statement machines(database_.get(), "SELECT machine FROM reports UNION "
                                      "SELECT machine FROM uploads WHERE machine <> '' "
                                      "ORDER BY 1");
  bool any = false;
  while (machines.Step()) {
    any = true;
    const std::string machine = machines.Text(0);
    out << "machine " << machine << "\n";

    // The newest code-9 row by id is printed as the last heartbeat. Other codes are listed in the
    // section below.
    Statement heartbeat(database_.get(), "SELECT stamp, received FROM reports "
                                         "WHERE machine = ? AND code = 9 ORDER BY id DESC LIMIT 1");
    if (heartbeat.Param(machine).Step())
      out << "  last heartbeat: " << StampTime(heartbeat.Text(0)) << " (received "
          << heartbeat.Text(1) << " UTC)\n";
    else
      out << "  last heartbeat: none\n";

    PrintRows(out, database_.get(),
              "SELECT code, stamp FROM reports WHERE machine = ? AND code <> 9 ORDER BY id",
              machine, "install and uninstall reports", [](const Statement& row) {
                return ReportKind(row.Number(0)) + " at " + StampTime(row.Text(1));
              });
    // rowid order is insertion order, so items print in the order they first arrived.
    PrintRows(out, database_.get(),
              "SELECT key_path, value_name, file_path, version, enabled "
              "FROM scan_items WHERE machine = ? ORDER BY rowid",
              machine, "scan items", [](const Statement& row) {
                // An enabled value of exactly "1" prints as enabled. Anything else, including an
                // empty value, prints as disabled.
                return row.Text(0) + " \"" + row.Text(1) + "\" -> " + row.Text(2) + " (version \"" +
                       row.Text(3) + "\", " + (row.Text(4) == "1" ? "enabled" : "disabled") + ")";
              });
    PrintRows(out, database_.get(),
              "SELECT key, value FROM profile_values WHERE machine = ? ORDER BY key", machine,
              "profile values",
              [](const Statement& row) { return row.Text(0) + " = " + row.Text(1); });
  }
  // Printed only when neither table names any machine.
  if (!any)
    out << "no reports received\n";
}
