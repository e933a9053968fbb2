// Everything a job uses while it runs, handed to it by the worker's pass.
#pragma once

#include "jobs/ComponentBridge.h"
#include "jobs/DeliveredReports.h"
#include "jobs/JobStore.h"
#include "jobs/ReportRequest.h"
#include "jobs/ReportingSettings.h"
#include "platform/CancellationToken.h"
#include "platform/Clock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quillmark {

struct JobContext {
  const JobStore& store;
  // The host's folder, where the product keeps the files the jobs read.
  const std::wstring& moduleDirectory;
  // The machine identifier in the 32-digit form reports carry.
  const std::wstring& machineUuid;
  ReportSender& sender;
  // Whether reports may leave; asked right before every hand-over.
  const ReportingSwitch& reporting;
  // The bridge to the upload component, looked up when a job first asks.
  std::function<std::shared_ptr<ComponentBridge>()> uploader;
  // Held while a job calls into the anti-virus component, which no two
  // threads of the process may be inside at once.
  std::mutex& antivirusCalls;
  // What the process delivered that the job files do not show yet.
  DeliveredReports& delivered;
  const Clock& clock;
  // Guards every side effect: once cancelled, a job starts none.
  const CancellationToken& cancel;
  // Set while the host waits for the uninstall report before the product
  // goes: that report is sent even while the server's wait lasts.
  bool hurried;
};

} // namespace quillmark
