#include "BenchFigures.h"
#include "E2eSupport.h"
#include "HostBench.h"
#include "SleepingThread.h"

#include <psapi.h>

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
  const MemoryReading before = ReadMemory();
  const int threadsBefore = ThreadCount();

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
    reporter->Stop();
    reporter->Release();
  }
  Sleep(3000); // the stopped worker leaves and gives back its module reference
  const MemoryReading unloaded = ReadMemory();

  PrintGrowth("system_dlls", bare, noThread);
  PrintGrowth("sleeping_thread", noThread, before);
  PrintGrowth("loaded", before, loaded);
  PrintGrowth("started", before, started);
  PrintGrowth("unloaded", before, unloaded);
  bench::PrintFigure("memory.threads_after_unload", ThreadCount());
  return 0;
}
