#include "BenchFigures.h"
#include "E2eSupport.h"
#include "HostBench.h"
#include "SleepingThread.h"
#include "component/Worker.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace quillmark;

namespace {

struct MemoryReading {
  double workingSetKb = 0;
  double privateKb = 0;
};

// The committed private memory of the process (heaps, stacks, the component's
// allocations; not mapped images), from a walk over its address space. Wine
// leaves PrivateUsage at zero, so the counters cannot give it.
double PrivateCommittedKb() {
  double bytes = 0;
  MEMORY_BASIC_INFORMATION region;
  uintptr_t address = 0;
  while (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof(region)) ==
         sizeof(region)) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
      bytes += static_cast<double>(region.RegionSize);
    const uintptr_t next = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    if (next <= address)
      break; // the top of the address space
    address = next;
  }
  return bytes / 1024.0;
}

MemoryReading ReadMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
    return {};
  return {counters.WorkingSetSize / 1024.0, PrivateCommittedKb()};
}

// The system DLLs Quillmark.dll imports, read from its import table.
std::vector<std::string> ComponentImports() {
  std::vector<std::string> names;
  HMODULE image = LoadLibraryExW((TestFolder() + L"Quillmark.dll").c_str(), nullptr,
                                 DONT_RESOLVE_DLL_REFERENCES);
  if (!image)
    return names;
  const auto* base = reinterpret_cast<const BYTE*>(image);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress) {
    for (const auto* entry =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name; ++entry)
      names.emplace_back(reinterpret_cast<const char*>(base + entry->Name));
  }
  FreeLibrary(image);
  return names;
}

struct ThreadBasicInformation {
  LONG exitStatus;
  void* teb;
  void* clientId[2];
  ULONG_PTR affinityMask;
  LONG priority;
  LONG basePriority;
};

using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

struct ThreadStack {
  bool inComponent = false;
  double reservedKb = 0;
  double committedKb = 0;
  double touchedKb = 0; // from its top down to the lowest byte not zero
};

// The stack of thread `id` of this process, read through its thread block:
// how much it reserves, how much is committed, and how deep it was used.
// Stack pages start zeroed, and Wine commits a thread's whole stack, so the
// lowest byte that is not zero marks the deepest the thread has been.
std::optional<ThreadStack> ReadThreadStack(DWORD id) {
  const auto query = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  const ScopedKernelHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, id));
  ThreadBasicInformation basic{};
  void* start = nullptr;
  constexpr int kThreadBasicInformation = 0;
  constexpr int kThreadStartAddress = 9;
  if (!query || !thread ||
      query(thread.get(), kThreadBasicInformation, &basic, sizeof(basic), nullptr) != 0 ||
      query(thread.get(), kThreadStartAddress, &start, sizeof(start), nullptr) != 0)
    return std::nullopt;
  const auto* tib = static_cast<const NT_TIB*>(basic.teb);
  MEMORY_BASIC_INFORMATION region{};
  if (!VirtualQuery(tib->StackLimit, &region, sizeof(region)))
    return std::nullopt;
  ThreadStack stack;
  HMODULE component = GetModuleHandleW(L"Quillmark.dll");
  MEMORY_BASIC_INFORMATION startRegion{};
  stack.inComponent = component && VirtualQuery(start, &startRegion, sizeof(startRegion)) &&
                      startRegion.AllocationBase == component;
  const auto bottom = reinterpret_cast<uintptr_t>(region.AllocationBase);
  const auto top = reinterpret_cast<uintptr_t>(tib->StackBase);
  stack.reservedKb = static_cast<double>(top - bottom) / 1024.0;
  uintptr_t lowestUsed = top;
  for (uintptr_t address = bottom; address < top;) {
    if (!VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof(region)))
      break;
    const uintptr_t end = std::min<uintptr_t>(top, reinterpret_cast<uintptr_t>(region.BaseAddress) +
                                                       region.RegionSize);
    if (region.State == MEM_COMMIT && !(region.Protect & (PAGE_GUARD | PAGE_NOACCESS))) {
      stack.committedKb += static_cast<double>(end - address) / 1024.0;
      for (uintptr_t at = address; at < end && lowestUsed == top; at += sizeof(uintptr_t)) {
        if (*reinterpret_cast<const uintptr_t*>(at) != 0)
          lowestUsed = at;
      }
    }
    address = end;
  }
  stack.touchedKb = static_cast<double>(top - lowestUsed) / 1024.0;
  return stack;
}

void PrintGrowth(const char* name, const MemoryReading& from, const MemoryReading& to) {
  const std::string prefix = std::string("memory.") + name;
  bench::PrintFigure((prefix + ".working_set_kb").c_str(), to.workingSetKb - from.workingSetKb);
  bench::PrintFigure((prefix + ".private_kb").c_str(), to.privateKb - from.privateKb);
}

} // namespace

int MeasureMemory(DWORD settleMs) {
  // A product's host has the system DLLs loaded already; what they cost is
  // not the component's.
  const MemoryReading bare = ReadMemory();
  for (const std::string& name : ComponentImports())
    LoadLibraryA(name.c_str());
  // What any thread costs, for comparison. It runs to the end, so the worker
  // cannot inherit its stack.
  const MemoryReading noThread = ReadMemory();
  bench::SleepingThread sleeper(1000);
  Sleep(500);
  const MemoryReading oneThread = ReadMemory();
  // And what a thread made as the worker is costs.
  bench::SleepingThread workerLike(1000, kWorkerStackReservation);
  Sleep(500);
  const MemoryReading before = ReadMemory();
  const int threadsBefore = ThreadCount();
  const std::set<DWORD> idsBefore = ThreadIds();

  MemoryReading loaded, started;
  {
    std::optional<LoadedComponent> component;
    component.emplace();
    IQuillmark* reporter = component->NewReporter();
    if (!reporter) {
      std::fputs("host_bench: Quillmark.dll cannot be loaded beside host_bench.exe\n", stderr);
      return 1;
    }
    loaded = ReadMemory();
    if (reporter->Start() != S_OK) {
      std::fputs("host_bench: Start failed\n", stderr);
      reporter->Release();
      return 1;
    }
    Sleep(settleMs);
    started = ReadMemory();
    bench::PrintFigure("memory.started.threads_added", ThreadCount() - threadsBefore);
    for (const DWORD id : ThreadIds()) {
      if (idsBefore.contains(id))
        continue;
      const std::optional<ThreadStack> stack = ReadThreadStack(id);
      if (!stack || !stack->inComponent)
        continue;
      bench::PrintFigure("memory.worker.stack_reserved_kb", stack->reservedKb);
      bench::PrintFigure("memory.worker.stack_committed_kb", stack->committedKb);
      bench::PrintFigure("memory.worker.stack_touched_kb", stack->touchedKb);
    }
    reporter->Stop();
    reporter->Release();
  }
  Sleep(3000); // the stopped worker leaves and gives back its module reference
  const MemoryReading unloaded = ReadMemory();

  PrintGrowth("system_dlls", bare, noThread);
  PrintGrowth("sleeping_thread", noThread, oneThread);
  PrintGrowth("worker_like_thread", oneThread, before);
  PrintGrowth("loaded", before, loaded);
  PrintGrowth("started", before, started);
  PrintGrowth("unloaded", before, unloaded);
  bench::PrintFigure("memory.threads_after_unload", ThreadCount());
  return 0;
}
