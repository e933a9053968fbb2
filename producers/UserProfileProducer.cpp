#include "producers/UserProfileProducer.h"

#include "component/ProcessState.h"
#include "jobs/JobFile.h"
#include "platform/CancellationToken.h"

#include <windows.h>

int32_t UserProfileProducer::Produce(uint32_t pass) {
  if (pass % 9 != 0)
    return 1;
  PurgeUserProfileJobs();
  DWORD written = ERROR_CANCELLED;
  RunSideEffect([&] { written = WriteJobFile(L"UserProfile"); });
  return written == ERROR_SUCCESS ? 0 : 1;
}

void PurgeUserProfileJobs() {
  DeleteMatchingFiles(JobDirectory(), L"userprofile.report$");
}
