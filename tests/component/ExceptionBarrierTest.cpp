// Memory running out inside a host call must not take the host down: every
// entry point returns a result instead of letting the exception through.
#include "component/QuillmarkImpl.h"
#include "component/Worker.h"
#include "tests/component/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

using namespace quillmark;

namespace {
// Allocations of the thread named here fail; the worker's never do. No thread
// has the identifier 0.
std::atomic<DWORD> failingThread{0};
} // namespace

void* operator new(std::size_t size) {
  if (failingThread.load() == GetCurrentThreadId())
    throw std::bad_alloc();
  if (void* block = std::malloc(size ? size : 1))
    return block;
  throw std::bad_alloc();
}

namespace {

class OutOfMemory {
public:
  OutOfMemory() { failingThread = GetCurrentThreadId(); }
  ~OutOfMemory() { failingThread = 0; }
  OutOfMemory(const OutOfMemory&) = delete;
  OutOfMemory& operator=(const OutOfMemory&) = delete;
};

class ExceptionBarrierTest : public ::testing::Test {
protected:
  const std::shared_ptr<Environment> env =
      testing_files::WithPassSteps([] {}, [](ReporterState&) {});
  const std::shared_ptr<ProcessState> process = std::make_shared<ProcessState>();
};

TEST_F(ExceptionBarrierTest, HostCallsReturnOutOfMemoryAndStoppingNeedsNone) {
  const std::wstring source = testing_files::FreshFolder(L"barrier") + L"Alive.report";
  ASSERT_TRUE(testing_files::WriteTextFile(source, ""));
  auto reporter = std::make_unique<QuillmarkImpl>(env, process);
  {
    const OutOfMemory none;
    EXPECT_EQ(reporter->Start(), E_OUTOFMEMORY);
  }
  EXPECT_FALSE(reporter->IsStarted());

  ASSERT_EQ(reporter->Start(), S_OK);
  HANDLE first = OpenThread(SYNCHRONIZE, FALSE, reporter->ThreadId());
  {
    const OutOfMemory none;
    EXPECT_EQ(reporter->Notify(NotifyKind::JobFile, source.c_str()), E_OUTOFMEMORY);
    EXPECT_EQ(reporter->Notify(NotifyKind::DispatchNow, nullptr), S_OK);
    EXPECT_EQ(reporter->Stop(), S_OK);
  }
  EXPECT_FALSE(reporter->IsStarted());

  // The last release of a started reporter stops it from its destructor.
  ASSERT_EQ(reporter->Start(), S_OK);
  HANDLE second = OpenThread(SYNCHRONIZE, FALSE, reporter->ThreadId());
  {
    const OutOfMemory none;
    reporter.reset();
  }
  for (HANDLE worker : {first, second}) {
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0) << "a worker did not end";
    CloseHandle(worker);
  }
}

} // namespace
