// The machine identifier every report carries.
#pragma once

#include <string>

namespace quillmark {

// Reads or creates the identifier and publishes both of its forms in the
// process state.
void EstablishMachineIdentifier();

// The identifier in the 32-digit form that reports carry; empty before the
// first Start. A copy, so a reporter starting meanwhile cannot change it
// under the caller.
std::wstring MachineUuid();

} // namespace quillmark
