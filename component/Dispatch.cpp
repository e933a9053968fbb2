#include "component/Dispatch.h"

#include "component/JobFactory.h"
#include "component/ProcessState.h"
#include "jobs/JobFile.h"
#include "platform/CancellationToken.h"
#include "platform/Clock.h"
#include "platform/FileListing.h"
#include "platform/FileOperations.h"
#include "platform/TextConversion.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <optional>

namespace {

// The name under which the file `listed` is queued, or none when it could not
// be given a well-formed one; it then stays as it is until a later dispatch.
std::optional<std::wstring> QueueName(const std::wstring& directory, const std::wstring& listed) {
  std::wstring stamped = StampedJobName(listed);
  if (stamped.empty())
    return listed;
  bool moved = false;
  RunSideEffect([&] { moved = RenameFile(directory + listed, directory + stamped); });
  if (!moved)
    return std::nullopt;
  return stamped;
}

} // namespace

std::wstring JobKindOf(const std::wstring& fileName) {
  const std::wstring stem = GetFileStem(fileName);
  const size_t hash = stem.find(L'#');
  return hash == std::wstring::npos ? stem : stem.substr(hash + 1);
}

std::wstring StampedJobName(const std::wstring& fileName) {
  const std::wstring stem = GetFileStem(fileName);
  if (stem.find(L'#') != std::wstring::npos)
    return {};
  return GetTimeStamp() + L"#" + stem + L".report";
}

void SortJobQueue(std::vector<std::unique_ptr<Jobs::ReportJob>>& jobs) {
  std::ranges::stable_sort(
      jobs, [](const auto& a, const auto& b) { return a->timeValue > b->timeValue; });
}

void DispatchJobs(ReporterState& state) {
  const std::wstring& directory = JobDirectory();
  std::vector<std::wstring> names;
  ListMatchingFiles(directory, kPendingJobPattern, names);

  state.jobs.clear();
  for (const std::wstring& listed : names) {
    const std::optional<std::wstring> name = QueueName(directory, listed);
    if (!name)
      continue;
    std::unique_ptr<Jobs::ReportJob> job;
    try {
      job = CreateJob(JobKindOf(*name));
    } catch (const ConversionError&) {
      continue;
    } catch (const std::bad_alloc&) {
      continue;
    }
    BindToFile(*job, directory, *name);
    state.jobs.push_back(std::move(job));
  }
  SortJobQueue(state.jobs);
}
