#include "component/ProcessState.h"

#include "jobs/ComponentBridge.h"
#include "platform/FileOperations.h"
#include "platform/ModulePaths.h"
#include "producers/JobProducer.h"

#include <windows.h>

#include <atomic>

namespace {
std::atomic<bool> processTerminating{false};
} // namespace

ProcessState::~ProcessState() {
  jobProducer.reset();
  jobDirectory.clear();
  ReleaseComponentBridge();
  moduleDirectory.clear();
  machineUuid.clear();
  machineGuidText.clear();
}

ProcessState& Process() {
  static ProcessState state;
  return state;
}

void EnsureDirectories() {
  ProcessState& process = Process();
  std::lock_guard lock(process.setupLock);
  if (process.moduleDirectory.empty()) {
    process.moduleDirectory = GetModuleDirectory();
    process.jobDirectory = process.moduleDirectory + L"ReportJobs\\";
  }
  // A directory that exists or cannot be made is not an error here: writing a
  // job file reports that to its caller.
  MakeDirectoryTree(process.jobDirectory);
}

const std::wstring& ModuleDirectory() {
  return Process().moduleDirectory;
}
const std::wstring& JobDirectory() {
  return Process().jobDirectory;
}

void MarkProcessTerminating() {
  processTerminating = true;
}
bool IsProcessTerminating() {
  return processTerminating;
}
