#include "producers/UserProfileProducer.h"

#include "component/CancellationToken.h"
#include "component/ProcessState.h"
#include "jobs/JobFile.h"
#include "platform/FileListing.h"
#include "platform/FileOperations.h"

#include <windows.h>

#include <string>
#include <vector>

int32_t UserProfileProducer::Produce(uint32_t pass) {
  if (pass % 9 != 0)
    return 1;
  PurgeUserProfileJobs();
  DWORD written = ERROR_CANCELLED;
  RunSideEffect([&] { written = WriteJobFile(L"UserProfile"); });
  return written == ERROR_SUCCESS ? 0 : 1;
}

void PurgeUserProfileJobs() {
  const std::wstring& directory = JobDirectory();
  std::vector<std::wstring> names;
  ListMatchingFiles(directory, L"userprofile.report$", names);
  for (const std::wstring& name : names) {
    if (!RunSideEffect([&] { RemoveFile(directory + name); }))
      return;
  }
}
