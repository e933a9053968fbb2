// A job context over the test job directory, with a fixed clock, a report
// sender the test points at its own server, and the test upload component
// "Brantle.dll" beside the test program.
#pragma once

#include "jobs/JobContext.h"
#include "platform/ModulePaths.h"
#include "support/TestFiles.h"

#include <memory>
#include <string>
#include <utility>

namespace testing_files {

inline constexpr wchar_t kTestMachineUuid[] = L"0A1B2C3D4E5F60718293A4B5C6D7E8F9";

class JobTestContext {
public:
  // Over the test job directory, or over `jobDirectory` (ends in a backslash).
  explicit JobTestContext(std::wstring jobDirectory = TestJobDirectory())
      : store(std::move(jobDirectory), clock) {}
  JobTestContext(const JobTestContext&) = delete;
  JobTestContext& operator=(const JobTestContext&) = delete;

  // Runs `job` once as a worker pass would, with a sender of its own that
  // has seen no failure yet, as in a new process.
  quillmark::Status Run(quillmark::Jobs::ReportJob& job,
                        const quillmark::CancellationToken& cancel = quillmark::NeverCancelled()) {
    quillmark::RetrySchedule retries(1);
    const quillmark::ReportingSwitch reporting({HKEY_CURRENT_USER, kTestPolicyKey, kTestSettingKey},
                                               true, server);
    quillmark::ReportSender sender(reporting, retries, clock);
    quillmark::JobContext context{store,          moduleDirectory,
                                  machineUuid,    sender,
                                  reporting,      [this] { return Uploader(); },
                                  antivirusCalls, delivered,
                                  clock,          cancel,
                                  false};
    return job.Execute(context);
  }

  // The file `name` of the test job directory.
  quillmark::JobFile FileOf(const std::wstring& name) const { return store.FileOf(name); }

  void SendTo(unsigned short port) { server = {L"127.0.0.1", port}; }

  // The upload component, loaded on first use.
  std::shared_ptr<quillmark::ComponentBridge> Uploader() {
    if (!bridge)
      bridge = std::make_shared<quillmark::ComponentBridge>(L"Brantle.dll");
    return bridge;
  }

  FixedClock clock{LocalTime(2009, 3, 15, 12, 0, 0)};
  quillmark::JobStore store;
  std::wstring moduleDirectory = quillmark::GetModuleDirectory();
  std::wstring machineUuid = kTestMachineUuid;
  // Nothing listens on the discard port of loopback.
  quillmark::ReportServer server{L"127.0.0.1", 9};
  std::shared_ptr<quillmark::ComponentBridge> bridge;
  std::mutex antivirusCalls;
  // Shared by every run, as the process's is by every job object of a file.
  quillmark::DeliveredReports delivered;
};

} // namespace testing_files
