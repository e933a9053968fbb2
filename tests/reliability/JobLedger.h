// What a test that kills and restarts hosts knows about one job directory:
// the reports that are due, the files handed in and the files dropped without
// a stamp; and the checks that the directory and the receiver's requests
// together keep every one of them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class JobLedger {
public:
  // `hostFolder` ends in a backslash; the job directory is "ReportJobs\" in it.
  explicit JobLedger(const std::wstring& hostFolder);

  const std::wstring& JobDirectory() const { return jobDirectory_; }

  // Drops `count` pending heartbeat and uninstall jobs. Their time stamps are
  // used by no other ledger of this process, so each request line names its
  // job.
  void SeedReports(int count);

  // Drops `count` pending files without "#", of a kind that completes without
  // sending; a dispatch stamps them by renaming.
  void SeedUnstamped(int count);

  // Writes a new file for a host to hand in and returns its path.
  std::wstring NewHandIn();

  // The host accepted the hand-in at `path`: its job is queued from now on.
  void Accepted(const std::wstring& path);

  // What is wrong now, with no host running: a due report neither pending nor
  // received, a job completed without its report received, a job file that
  // holds other than what was handed in, a file no start handles, a job lost
  // or doubled. Empty when everything holds.
  std::vector<std::string> Check(const std::vector<std::string>& requestLines);

  // As Check, after a host ran undisturbed: every due report has been
  // received, every seeded job has its completed file, nothing is pending and
  // no draft is left.
  std::vector<std::string> CheckDrained(const std::vector<std::string>& requestLines);

  // The reports known to be due so far: seeded, and those hosts queued.
  size_t DueReports() const { return due_.size(); }

private:
  std::wstring hostFolder_;
  std::wstring jobDirectory_;
  // "<code>:<time stamp text>" of each due report, with its pending file name.
  std::map<std::string, std::wstring> due_;
  // The kind of each hand-in file with its content, and those accepted.
  std::map<std::wstring, std::string> handIns_;
  std::set<std::wstring> accepted_;
  std::vector<std::wstring> unstamped_;
  std::vector<std::wstring> seeded_;
};
