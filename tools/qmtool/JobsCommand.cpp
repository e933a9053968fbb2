#include "tools/qmtool/JobsCommand.h"

#include "component/Dispatch.h"
#include "component/JobFactory.h"
#include "jobs/JobFile.h"
#include "platform/FileListing.h"
#include "platform/TextConversion.h"
#include "tools/qmtool/ModuleFolder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

namespace {

constexpr int kListError = 1;
constexpr int kUsageError = 2;

void PrintUsage(std::wostream& err) {
  err << L"usage: qmtool jobs MODULEDIR\n"
         L"  Lists MODULEDIR\\ReportJobs: the pending jobs in the order a dispatch runs\n"
         L"  them, then the completed files. Changes nothing.\n";
}

// One pending file and the job a dispatch would make of it.
struct PendingJob {
  std::wstring listedName;
  std::wstring queueName; // differs when a dispatch would stamp the name
  std::wstring kind;
};

void PrintPending(std::wostream& out, const std::wstring& directory,
                  const std::vector<std::wstring>& names) {
  std::vector<std::unique_ptr<Jobs::ReportJob>> queue;
  std::map<const Jobs::ReportJob*, PendingJob> files;
  std::vector<PendingJob> unusable;
  for (const std::wstring& name : names) {
    const std::wstring stamped = StampedJobName(name);
    PendingJob pending{name, stamped.empty() ? name : stamped, {}};
    pending.kind = JobKindOf(pending.queueName);
    std::unique_ptr<Jobs::ReportJob> job;
    try {
      job = CreateJob(pending.kind);
    } catch (const ConversionError&) {
      unusable.push_back(pending);
      continue;
    }
    BindToFile(*job, directory, pending.queueName);
    files.emplace(job.get(), pending);
    queue.push_back(std::move(job));
  }
  SortJobQueue(queue);

  out << L"Pending jobs, in the order a dispatch runs them: " << queue.size() << L"\n";
  size_t place = 0;
  for (const auto& job : queue) {
    const PendingJob& pending = files.at(job.get());
    out << std::setw(4) << ++place << L"  " << std::setw(14) << job->timeValue << L"  " << std::left
        << std::setw(12) << pending.kind << L" runs as " << std::setw(12) << job->GetKindName()
        << std::right << L" " << pending.listedName;
    if (pending.queueName != pending.listedName)
      out << L"  (a dispatch renames it " << pending.queueName << L")";
    out << L"\n";
  }
  for (const PendingJob& pending : unusable)
    out << L"        kind cannot be read, stays pending: " << pending.listedName << L"\n";
}

} // namespace

int RunJobsCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err) {
  if (args.size() != 1 || args[0].empty()) {
    PrintUsage(err);
    return kUsageError;
  }
  const std::wstring directory = ModuleFolderArgument(args[0]) + L"ReportJobs\\";

  std::vector<std::wstring> pending;
  if (ListMatchingFiles(directory, kPendingJobPattern, pending) == -1) {
    err << L"qmtool: cannot list the job directory " << directory << L"\n";
    return kListError;
  }
  std::vector<std::wstring> completed;
  ListMatchingFiles(directory, L"\\.completed$", completed);
  std::sort(completed.begin(), completed.end());

  out << L"Job directory: " << directory << L"\n";
  PrintPending(out, directory, pending);
  out << L"Completed files: " << completed.size() << L"\n";
  for (const std::wstring& name : completed)
    out << L"        " << name << L"\n";
  return 0;
}
