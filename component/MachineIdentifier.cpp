#include "component/MachineIdentifier.h"

#include "component/ProcessState.h"
#include "jobs/MachineUuid.h"
#include "platform/MachineGuid.h"

#include <mutex>

namespace quillmark {

void EstablishMachineIdentifier(ProcessState& process) {
  // Reporters starting together take turns: when none is stored yet, the
  // first stores a new identifier and the others read that one back instead
  // of each storing its own.
  std::lock_guard lock(process.setupLock);
  std::wstring uuid = ObtainMachineGuid();
  // ObtainMachineGuid gives braced GUID text, which always has a report form.
  static_cast<void>(MakeMachineUuid(uuid));
  process.machineUuid = std::move(uuid);
}

std::wstring MachineUuid(ProcessState& process) {
  std::lock_guard lock(process.setupLock);
  return process.machineUuid;
}

} // namespace quillmark
