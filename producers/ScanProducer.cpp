#include "producers/ScanProducer.h"

#include "platform/FileOperations.h"

namespace quillmark {

namespace {

int64_t FileSizeOrZero(const std::wstring& path) {
  const Result<WIN32_FILE_ATTRIBUTE_DATA> file = FileAttributes(path);
  if (!file.ok())
    return 0;
  return static_cast<int64_t>(file->nFileSizeHigh) << 32 | file->nFileSizeLow;
}

} // namespace

ProducerResult ScanProducer::Produce(uint32_t pass, const ProducerContext& context) {
  if (pass % 5 != 0)
    return ProducerResult::Keep;
  const int64_t size = FileSizeOrZero(context.moduleDirectory + L"ScanResult.xml");
  if (size == lastSize_)
    return ProducerResult::Keep;
  // A failed write is not retried: the scan job reads the whole result file,
  // so the next change of size reports these findings too. A stopped worker
  // takes nothing over, so the change is seen again after a restart.
  context.cancel.RunUnlessCancelled([&] {
    lastSize_ = size;
    static_cast<void>(context.store.Create(L"Scan"));
  });
  return ProducerResult::Keep;
}

} // namespace quillmark
