#include "jobs/JobFactory.h"

#include "jobs/Alive.h"
#include "jobs/Install.h"
#include "jobs/Scan.h"
#include "jobs/Uninstall.h"
#include "jobs/UserProfile.h"
#include "platform/AsciiCase.h"
#include "platform/TextConversion.h"

#include <windows.h>

#include <string_view>
#include <utility>

namespace quillmark {

namespace {

using MakeJobFunction = std::unique_ptr<Jobs::ReportJob> (*)(JobFile file);

template <typename Job> std::unique_ptr<Jobs::ReportJob> MakeJob(JobFile file) {
  return std::make_unique<Job>(std::move(file));
}

struct JobKind {
  std::string_view name;
  MakeJobFunction make;
};

// Compared in this order; the first equal name decides. A kind runs as a
// plain job until its own class is entered here. Each class holds its name,
// which its jobs also report as their kind.
// clang-format off
constexpr JobKind kJobKinds[] = {
    {Jobs::Install::kKind, &MakeJob<Jobs::Install>},
    {Jobs::Uninstall::kKind, &MakeJob<Jobs::Uninstall>},
    {Jobs::Alive::kKind, &MakeJob<Jobs::Alive>},
    {Jobs::Scan::kKind, &MakeJob<Jobs::Scan>},
    {Jobs::UserProfile::kKind, &MakeJob<Jobs::UserProfile>},
};
// clang-format on

} // namespace

std::unique_ptr<Jobs::ReportJob> CreateJob(const std::wstring& kind, JobFile file) {
  const std::string name = WideToNarrow(kind);
  for (const JobKind& known : kJobKinds) {
    if (EqualIgnoringAsciiCase(std::string_view(name), known.name))
      return known.make(std::move(file));
  }
  return std::make_unique<Jobs::ReportJob>(std::move(file));
}

} // namespace quillmark
