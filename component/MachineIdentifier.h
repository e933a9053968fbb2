// The machine identifier every report carries.
#pragma once

#include "component/ProcessState.h"

#include <string>

namespace quillmark {

// Reads or creates the identifier and publishes its report form in
// `process`.
void EstablishMachineIdentifier(ProcessState& process);

// The identifier in the 32-digit form that reports carry; empty before the
// first Start. A copy, so a reporter starting meanwhile cannot change it
// under the caller.
std::wstring MachineUuid(ProcessState& process);

} // namespace quillmark
