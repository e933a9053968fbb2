#include "jobs/QueuePlan.h"

#include "jobs/JobFactory.h"
#include "platform/TextConversion.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace quillmark {

std::wstring JobKindOf(const std::wstring& fileName) {
  const std::wstring stem = GetFileStem(fileName);
  const size_t hash = stem.find(L'#');
  return hash == std::wstring::npos ? stem : stem.substr(hash + 1);
}

std::wstring StampedJobName(const std::wstring& fileName, const Clock& clock) {
  const std::wstring stem = GetFileStem(fileName);
  if (stem.find(L'#') != std::wstring::npos)
    return {};
  return clock.TimeStamp() + L"#" + stem + L".report";
}

Result<std::vector<PlannedJob>> PlanQueue(const JobStore& store) {
  // A listing that stopped early still plans the files it found.
  std::vector<std::wstring> names;
  if (const Status listed = store.List(kPendingJobPattern, names); !listed.ok() && names.empty())
    return listed;
  std::vector<PlannedJob> plan;
  plan.reserve(names.size());
  for (std::wstring& name : names) {
    std::wstring stamped = StampedJobName(name, store.clock());
    PlannedJob planned{std::move(name), {}, {}, {}};
    planned.queueName = stamped.empty() ? planned.listedName : std::move(stamped);
    planned.kind = JobKindOf(planned.queueName);
    try {
      planned.job = CreateJob(planned.kind, store.FileOf(planned.queueName));
    } catch (const ConversionError&) {
    } catch (const std::bad_alloc&) {
    }
    plan.push_back(std::move(planned));
  }
  OrderQueue(plan);
  return plan;
}

void OrderQueue(std::vector<PlannedJob>& plan) {
  // The places are sorted rather than the entries: a sort instantiated for an
  // entry of three strings and a job costs the DLL tens of kilobytes.
  std::vector<size_t> order(plan.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Equal times keep the plan's order, the places breaking the tie: a stable
  // sort without the temporary buffer one allocates.
  std::ranges::sort(order, [&](size_t a, size_t b) {
    const Jobs::ReportJob* first = plan[a].job.get();
    const Jobs::ReportJob* second = plan[b].job.get();
    if (!first != !second)
      return first != nullptr;
    if (first && first->timeValue() != second->timeValue())
      return first->timeValue() > second->timeValue();
    return a < b;
  });
  std::vector<PlannedJob> ordered;
  ordered.reserve(plan.size());
  for (const size_t place : order)
    ordered.push_back(std::move(plan[place]));
  plan = std::move(ordered);
}

} // namespace quillmark
