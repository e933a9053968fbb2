// The producers that decide, pass by pass, which reports are due.
#pragma once

// Runs every producer once with the current producer pass number.
void RunProducerPass();
