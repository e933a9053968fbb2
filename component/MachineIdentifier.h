// The machine identifier every report carries.
#pragma once

// Reads or creates the identifier and publishes both of its forms in the
// process state.
void EstablishMachineIdentifier();
