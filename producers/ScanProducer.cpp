#include "producers/ScanProducer.h"

#include "component/ProcessState.h"
#include "jobs/JobFile.h"
#include "platform/CancellationToken.h"
#include "platform/FileOperations.h"

namespace {

int64_t FileSizeOrZero(const std::wstring& path) {
  const std::optional<WIN32_FILE_ATTRIBUTE_DATA> file = FileAttributes(path);
  if (!file)
    return 0;
  return static_cast<int64_t>(file->nFileSizeHigh) << 32 | file->nFileSizeLow;
}

} // namespace

ScanProducer::ScanProducer() : scanResultPath_(ModuleDirectory() + L"ScanResult.xml") {}

int32_t ScanProducer::Produce(uint32_t pass) {
  if (pass % 5 != 0)
    return 1;
  const int64_t size = FileSizeOrZero(scanResultPath_);
  if (size == lastSize_)
    return 1;
  // A failed write is not retried: the scan job reads the whole result file,
  // so the next change of size reports these findings too. A stopped worker
  // takes nothing over, so the change is seen again after a restart.
  RunSideEffect([&] {
    lastSize_ = size;
    WriteJobFile(L"Scan");
  });
  return 1;
}
