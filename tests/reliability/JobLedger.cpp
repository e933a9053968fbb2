#include "JobLedger.h"

#include "tests/support/TestFiles.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

using namespace testing_files;

namespace {

// Seeded stamps lie in 2001, apart from anything a host stamps now, and are
// numbered across the whole process.
std::atomic<unsigned> nextSeed{1};

std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

std::wstring NumberedName(const wchar_t* prefix, unsigned number) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%ls%05u", prefix, number);
  return text;
}

std::wstring ExtensionOf(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

// The kind a job file name holds: its stem after the first "#".
std::wstring KindOf(const std::wstring& name) {
  const std::wstring stem = name.substr(0, name.rfind(L'.'));
  const size_t hash = stem.find(L'#');
  return hash == std::wstring::npos ? stem : stem.substr(hash + 1);
}

// The report code a kind sends with, empty for kinds that send nothing.
std::string CodeOf(const std::wstring& kind) {
  if (_wcsicmp(kind.c_str(), L"Alive") == 0)
    return "9";
  if (_wcsicmp(kind.c_str(), L"Uninstall") == 0)
    return "10";
  return {};
}

// "<code>:<time stamp text>" of the report a job file sends; empty when it
// sends none. The stamp text is the name up to the last "#" less the
// character before it.
std::string ReportKey(const std::wstring& name) {
  const std::string code = CodeOf(KindOf(name));
  const size_t hash = name.rfind(L'#');
  if (code.empty() || hash == std::wstring::npos || hash < 2)
    return {};
  return code + ":" + Narrow(name.substr(0, hash - 1));
}

// "<code>:<time stamp text>" of every report request received.
std::set<std::string> ReceivedReports(const std::vector<std::string>& requestLines) {
  std::set<std::string> keys;
  for (const std::string& line : requestLines) {
    const size_t code = line.find("&sc=");
    const size_t stamp = line.find("&ts=");
    const size_t end = line.find(' ', stamp);
    if (code == std::string::npos || stamp == std::string::npos || end == std::string::npos)
      continue;
    const size_t codeEnd = line.find('&', code + 4);
    keys.insert(line.substr(code + 4, codeEnd - code - 4) + ":" +
                line.substr(stamp + 4, end - stamp - 4));
  }
  return keys;
}

// A hand-in large enough that copying it is not a single write.
std::string HandInContent(const std::wstring& kind) {
  std::string content = "[HandIn]\r\nName=" + Narrow(kind) + "\r\n";
  char line[64];
  for (int i = 0; content.size() < 256 * 1024; ++i) {
    std::snprintf(line, sizeof(line), "; line %06d of the hand-in's padding\r\n", i);
    content += line;
  }
  return content;
}

} // namespace

JobLedger::JobLedger(const std::wstring& hostFolder)
    : hostFolder_(hostFolder), jobDirectory_(hostFolder + L"ReportJobs\\") {
  CreateDirectoryW(jobDirectory_.c_str(), nullptr);
  CreateDirectoryW((hostFolder_ + L"HandIns").c_str(), nullptr);
}

void JobLedger::SeedReports(int count) {
  for (int i = 0; i < count; ++i) {
    const unsigned seed = nextSeed++;
    wchar_t stamp[16];
    std::swprintf(stamp, 16, L"2001%09u0", seed);
    const std::wstring name =
        std::wstring(stamp) + (seed % 3 ? L"#Alive" : L"#Uninstall") + L".report";
    WriteTextFile(jobDirectory_ + name);
    due_.emplace(ReportKey(name), name);
    seeded_.push_back(name);
  }
}

void JobLedger::SeedUnstamped(int count) {
  for (int i = 0; i < count; ++i) {
    const std::wstring kind = NumberedName(L"Loose", nextSeed++);
    WriteTextFile(jobDirectory_ + kind + L".report", "loose");
    unstamped_.push_back(kind);
  }
}

std::wstring JobLedger::NewHandIn() {
  const std::wstring kind = NumberedName(L"HandIn", nextSeed++);
  const std::wstring path = hostFolder_ + L"HandIns\\" + kind + L".ini";
  handIns_[kind] = HandInContent(kind);
  WriteTextFile(path, handIns_[kind]);
  return path;
}

void JobLedger::Accepted(const std::wstring& path) {
  const size_t slash = path.rfind(L'\\');
  accepted_.insert(KindOf(path.substr(slash + 1)));
}

std::vector<std::string> JobLedger::Check(const std::vector<std::string>& requestLines) {
  std::vector<std::string> faults;
  const std::set<std::string> received = ReceivedReports(requestLines);
  const std::vector<std::wstring> names = DirectoryNames(jobDirectory_);
  const std::set<std::wstring> present(names.begin(), names.end());
  std::map<std::wstring, int> jobsOfKind;

  for (const std::wstring& name : names) {
    const std::wstring extension = ExtensionOf(name);
    // Stale partial files are removed when a worker starts.
    if (extension == L"partial")
      continue;
    if (extension != L"report" && extension != L"completed") {
      faults.push_back("the job directory holds " + Narrow(name) + ", which no start handles");
      continue;
    }
    const std::wstring kind = KindOf(name);
    ++jobsOfKind[kind];
    if (const std::string key = ReportKey(name); !key.empty()) {
      // A job a host queued is due from the moment it is seen.
      if (extension == L"report")
        due_.emplace(key, name);
      else if (!received.contains(key))
        faults.push_back(Narrow(name) + " was completed but its report never arrived");
    }
    if (const auto handIn = handIns_.find(kind); handIn != handIns_.end()) {
      const std::string content = ReadTextFile(jobDirectory_ + name).value_or("");
      if (content != handIn->second)
        faults.push_back(Narrow(name) + " holds " + std::to_string(content.size()) +
                         " bytes, not the " + std::to_string(handIn->second.size()) + " handed in");
    }
  }

  for (const auto& [key, name] : due_) {
    if (!received.contains(key) && !present.contains(name))
      faults.push_back("the report of " + Narrow(name) + " is lost: not pending, never received");
  }
  for (const std::wstring& kind : accepted_) {
    if (jobsOfKind[kind] != 1)
      faults.push_back("the accepted hand-in " + Narrow(kind) + " has " +
                       std::to_string(jobsOfKind[kind]) + " job files");
  }
  for (const std::wstring& kind : unstamped_) {
    if (jobsOfKind[kind] != 1)
      faults.push_back("the dropped job " + Narrow(kind) + " has " +
                       std::to_string(jobsOfKind[kind]) + " job files");
  }
  return faults;
}

std::vector<std::string> JobLedger::CheckDrained(const std::vector<std::string>& requestLines) {
  // Check has found every due report that is neither pending nor received.
  std::vector<std::string> faults = Check(requestLines);
  // A delivered job keeps its completed file: hosts rely on it to tell what
  // was sent.
  const std::vector<std::wstring> names = DirectoryNames(jobDirectory_);
  const std::set<std::wstring> present(names.begin(), names.end());
  for (const std::wstring& name : seeded_) {
    const std::wstring completed = name.substr(0, name.rfind(L'.')) + L".completed";
    if (!present.contains(completed))
      faults.push_back(Narrow(name) + " left no completed file");
  }
  for (const std::wstring& name : names) {
    if (ExtensionOf(name) == L"report")
      faults.push_back(Narrow(name) + " is still pending");
    if (ExtensionOf(name) == L"partial")
      faults.push_back(Narrow(name) + " was left behind");
  }
  return faults;
}
