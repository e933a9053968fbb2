#include "producers/JobProducer.h"

// Empty until the producers exist: no report is queued by itself yet.
void RunProducerPass() {}
