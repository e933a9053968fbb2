#include "component/ProcessState.h"

#include "jobs/ComponentBridge.h"
#include "platform/FileOperations.h"
#include "platform/ModulePaths.h"
#include "producers/JobProducer.h"

#include <windows.h>

#include <atomic>

namespace quillmark {

namespace {

std::atomic<bool> processTerminating{false};

} // namespace

// Out of line, where the producer set is a complete type.
// Machines that start together must not wait alike.
ProcessState::ProcessState()
    : retries(GetTickCount64() ^ (uint64_t{GetCurrentProcessId()} << 32) ^
              reinterpret_cast<uintptr_t>(this)) {}

ProcessState::~ProcessState() {
  jobProducer.reset();
  jobDirectory.clear();
  moduleDirectory.clear();
  machineUuid.clear();
}

void ReleaseAtUnload(std::unique_ptr<ProcessState> state, bool processEnding) {
  if (processEnding)
    static_cast<void>(state.release());
}

void EnsureDirectories(ProcessState& process) {
  std::lock_guard lock(process.setupLock);
  if (process.moduleDirectory.empty()) {
    process.moduleDirectory = GetModuleDirectory();
    process.jobDirectory = process.moduleDirectory + L"ReportJobs\\";
  }
  // A directory that exists or cannot be made is not an error here: writing a
  // job file reports that to its caller.
  static_cast<void>(MakeDirectoryTree(process.jobDirectory));
}

void WorkerStarting(ProcessState& process) {
  std::lock_guard lock(process.bridgeLock);
  ++process.workers;
}

void WorkerEnded(ProcessState& process) {
  std::shared_ptr<ComponentBridge> released;
  {
    std::lock_guard lock(process.bridgeLock);
    if (--process.workers == 0)
      released = std::move(process.bridge);
  }
  // Released outside the lock: the uploader's Release may take its time, and
  // a starting worker looks the component up afresh.
}

bool CanUnload(ProcessState& process) {
  std::lock_guard lock(process.bridgeLock);
  return process.workers == 0 && process.reporters == 0;
}

std::shared_ptr<ComponentBridge> UploadBridge(ProcessState& process) {
  std::lock_guard lock(process.bridgeLock);
  const uint32_t pass = process.passNumber;
  const bool lookAgain =
      !process.bridge || (!process.bridge->uploader() && process.bridgeLookupPass != pass);
  if (lookAgain) {
    // The bridge that found nothing goes first, so the library it holds is
    // freed and loaded afresh.
    process.bridge.reset();
    process.bridge = std::make_shared<ComponentBridge>(L"Brantle.dll");
    process.bridgeLookupPass = pass;
  }
  return process.bridge;
}

void MarkProcessTerminating() {
  processTerminating = true;
}
bool IsProcessTerminating() {
  return processTerminating;
}

} // namespace quillmark
