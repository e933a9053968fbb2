// The deepest work a pass does fits the worker's stack with room to spare.
// Wine commits a thread's whole stack of at least a megabyte, so a pass that
// outgrew the worker's reservation would still run here; the test measures
// the stack each piece of work uses instead, by painting the stack of a
// thread made as the worker is, and reading how much the work overwrote.

#include "component/Worker.h"
#include "jobs/Alive.h"
#include "jobs/Scan.h"
#include "jobs/ScanResult.h"
#include "jobs/UserProfile.h"
#include "siblings/SiblingControl.h"
#include "support/JobTestContext.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

using namespace quillmark;

using namespace testing_files;
using namespace testing_http;

namespace {

constexpr unsigned char kPaint = 0xA5;

struct Probe {
  const std::function<void()>* work;
  size_t used;
  bool painted;
};

// Paints the committed stack below this frame, runs the work, and finds the
// lowest byte the work changed.
DWORD WINAPI MeasureOnThisThread(LPVOID argument) {
  auto* probe = static_cast<Probe*>(argument);
  // The committed part of the stack this frame is on, which the system may
  // describe as several regions; below it lie the guard page and what is
  // only reserved.
  volatile unsigned char here = 0;
  const auto committed = [](uintptr_t address, MEMORY_BASIC_INFORMATION& region) {
    return VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof(region)) != 0 &&
           region.State == MEM_COMMIT && !(region.Protect & (PAGE_GUARD | PAGE_NOACCESS));
  };
  MEMORY_BASIC_INFORMATION region{};
  if (!committed(reinterpret_cast<uintptr_t>(&here), region))
    return 0;
  const void* stack = region.AllocationBase;
  uintptr_t limit = reinterpret_cast<uintptr_t>(region.BaseAddress);
  while (committed(limit - 1, region) && region.AllocationBase == stack)
    limit = reinterpret_cast<uintptr_t>(region.BaseAddress);
  uintptr_t base = reinterpret_cast<uintptr_t>(&here);
  while (committed(base, region) && region.AllocationBase == stack)
    base = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
  // What memset itself needs sits in a margin above the painted part.
  const uintptr_t top = reinterpret_cast<uintptr_t>(&here) - 4096;
  probe->painted = limit + 4096 < top;
  if (!probe->painted)
    return 0;
  std::memset(reinterpret_cast<void*>(limit), kPaint, top - limit);
  (*probe->work)();
  uintptr_t lowest = limit;
  while (lowest < top && *reinterpret_cast<const unsigned char*>(lowest) == kPaint)
    ++lowest;
  probe->used = base - lowest;
  return 0;
}

// The bytes of stack `work` uses on a thread whose stack is made as the
// worker's: the same reservation, committed as it is used.
size_t StackUse(const std::function<void()>& work) {
  Probe probe{&work, 0, false};
  const ScopedKernelHandle thread(CreateThread(nullptr, kWorkerStackReservation,
                                               MeasureOnThisThread, &probe,
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  EXPECT_TRUE(thread);
  if (!thread)
    return 0;
  WaitForSingleObject(thread.get(), INFINITE);
  EXPECT_TRUE(probe.painted) << "the stack's limit is not below the thread's first frame";
  return probe.used;
}

// A scan result nested to the reader's limit, its items at the deepest level.
std::string DeepScanResult() {
  constexpr int kNesting = 256;
  std::string xml = "<Msg><Type><Src Location=\"HKLM\\Run\">";
  for (int level = 4; level < kNesting; ++level)
    xml += "<Deep>";
  xml += "<Item ID=\"1\" Name=\"deep.dll\"/>";
  for (int level = 4; level < kNesting; ++level)
    xml += "</Deep>";
  return xml + "</Src></Type></Msg>";
}

TEST(WorkerStackTest, TheDeepestWorkOfAPassUsesLessThanHalfTheWorkersStack) {
  JobTestContext ctx;
  const std::wstring jobs = FreshJobDirectory();
  const std::wstring scanResult = ctx.moduleDirectory + L"ScanResult.xml";
  ASSERT_TRUE(WriteTextFile(scanResult, DeepScanResult()));
  LoopbackHttpServer server;
  ctx.SendTo(server.Port());
  const siblings::ScopedVariable log(kBrantleLogVariable, GetModuleDirectory() + L"brantle.log");

  const struct {
    const char* name;
    std::function<void()> work;
  } cases[] = {
      {"reading the scan result at the nesting limit",
       [&] { EXPECT_TRUE(ReadScanResult(scanResult).ok()); }},
      {"a scan job handing its report to the upload component",
       [&] {
         std::wstring path;
         ASSERT_TRUE(ctx.store.Create(L"Scan", &path).ok());
         Jobs::Scan job(ctx.FileOf(path.substr(jobs.size())));
         static_cast<void>(ctx.Run(job));
       }},
      {"a heartbeat sent through WinINet",
       [&] {
         ASSERT_TRUE(WriteTextFile(jobs + L"20091106153042#Alive.report"));
         Jobs::Alive job(ctx.FileOf(L"20091106153042#Alive.report"));
         EXPECT_TRUE(ctx.Run(job).ok());
       }},
      {"a profile job reading the system's values",
       [&] {
         std::wstring path;
         ASSERT_TRUE(ctx.store.Create(L"UserProfile", &path).ok());
         Jobs::UserProfile job(ctx.FileOf(path.substr(jobs.size())));
         static_cast<void>(ctx.Run(job));
       }},
  };
  for (const auto& c : cases) {
    const size_t used = StackUse(c.work);
    std::cout << "[ stack    ] " << c.name << ": " << used / 1024 << " KB of "
              << kWorkerStackReservation / 1024 << " KB\n";
    EXPECT_LE(used, kWorkerStackReservation / 2) << c.name;
  }
  DeleteFileW(scanResult.c_str());
}

} // namespace
