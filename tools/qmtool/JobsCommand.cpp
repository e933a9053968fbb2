#include "tools/qmtool/JobsCommand.h"

#include "jobs/QueuePlan.h"
#include "platform/FailureTrace.h"
#include "tools/qmtool/ModuleFolder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>

using namespace quillmark;

namespace {

constexpr int kListError = 1;
constexpr int kUsageError = 2;

constexpr std::wstring_view kUsage =
    L"usage: qmtool jobs MODULEDIR\n"
    L"  Lists MODULEDIR\\ReportJobs: the pending jobs in the order a dispatch runs\n"
    L"  them, then the completed files. Changes nothing.\n"
    L"  Exit status: 0 listed, 1 the job directory cannot be listed, 2 bad command\n"
    L"  line.\n";

void PrintPending(std::wostream& out, const std::vector<PlannedJob>& plan) {
  // Expects every job whose kind could not be read (null job) after all readable ones. The count
  // is the number before the first such entry, e.g. readable, readable, null prints "2" and then
  // one "kind cannot be read" line.
  const auto unusable = std::ranges::find_if(plan, [](const PlannedJob& p) { return !p.job; });
  out << L"Pending jobs, in the order a dispatch runs them: " << (unusable - plan.begin()) << L"\n";
  size_t place = 0;
  for (auto planned = plan.begin(); planned != unusable; ++planned) {
    // The widths give fixed columns: the place, the job's time value, then the kind and the kind
    // it runs as, left-aligned. The final std::right restores right alignment for the next line's
    // numbers.
    out << std::setw(4) << ++place << L"  " << std::setw(14) << planned->job->timeValue() << L"  "
        << std::left << std::setw(12) << planned->kind << L" runs as " << std::setw(12)
        << planned->job->GetKindName() << std::right << L" " << planned->listedName;
    // When the queue name differs from the listed name, a dispatch will rename the file, so both
    // names are shown.
    if (planned->queueName != planned->listedName)
      out << L"  (a dispatch renames it " << planned->queueName << L")";
    out << L"\n";
  }
  for (auto planned = unusable; planned != plan.end(); ++planned)
    out << L"        kind cannot be read, stays pending: " << planned->listedName << L"\n";
}

} // namespace

std::wstring_view JobsUsage() {
  return kUsage;
}

int RunJobsCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err) {
  return RunJobsCommand(args, out, err, SystemClock());
}

int RunJobsCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err,
                   const Clock& clock) {
  // Exactly one non-empty argument is accepted; an option such as --json is taken as the folder.
  if (args.size() != 1 || args[0].empty()) {
    err << kUsage;
    return kUsageError;
  }
  const std::wstring directory = ModuleFolderArgument(args[0]) + L"ReportJobs\\";

  const JobStore store(directory, clock);
  const Result<std::vector<PlannedJob>> plan = PlanQueue(store);
  if (!plan.ok()) {
    err << L"qmtool: cannot list the job directory " << directory << L": "
        << DescribeError(plan.status().error()) << L"\n";
    return kListError;
  }
  std::vector<std::wstring> completed;
  // The status List returns is discarded, so only what List put into `completed` is shown; the
  // pattern keeps names ending in ".completed".
  static_cast<void>(store.List(L"\\.completed$", completed));
  // Sorted by name so the listing does not depend on the order List returns files in.
  std::sort(completed.begin(), completed.end());

  out << L"Job directory: " << directory << L"\n";
  PrintPending(out, *plan);
  out << L"Completed files: " << completed.size() << L"\n";
  for (const std::wstring& name : completed)
    out << L"        " << name << L"\n";
  return 0;
}
