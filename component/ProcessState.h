// Values shared by every reporter of the process, from module load to unload.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class JobProducer;

struct ProcessState {
  ProcessState() = default;
  // Runs at module unload: the producers go first, while everything they
  // could use is still there; then the job directory, then the other strings.
  ~ProcessState();
  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;

  // Set once by the first Start (or Notify) and never changed afterwards: the
  // host's executable cannot move, so every reporter sees the same paths.
  std::wstring moduleDirectory;
  std::wstring jobDirectory;

  // The machine identifier as stored and in its 32-digit report form.
  std::wstring machineGuidText;
  std::wstring machineUuid;

  // The worker timers, advanced once per pass by whichever worker runs it.
  uint32_t dispatchElapsedMs = 0;
  uint32_t producerElapsedMs = 0;
  uint32_t producerPassNumber = 0;

  // The producer set, made by the first producer pass; used by workers only.
  std::unique_ptr<JobProducer> jobProducer;

  // Held for a whole pass: the passes of several reporters in one process
  // share the values above and never run at the same time.
  std::mutex passLock;

  // Guards setting the directories and the machine identifier.
  std::mutex setupLock;
};

ProcessState& Process();

// Fixes the module and job directories on first use and creates the job
// directory (with missing parents) when it does not exist.
void EnsureDirectories();

const std::wstring& ModuleDirectory();
const std::wstring& JobDirectory();

// Set by DllMain when the process is ending: other modules may be gone then.
void MarkProcessTerminating();
bool IsProcessTerminating();
