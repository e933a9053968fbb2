#include "component/MachineIdentifier.h"

// Empty until the identifier's registry value is read: reports carry none yet.
void EstablishMachineIdentifier() {}
