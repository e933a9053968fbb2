// The sample search component under Wine, which has no Security Center: it
// finds nothing, on any kind of COM thread, and leaves the thread as it was.
#include "E2eSupport.h"
#include "jobs/AntivirusName.h"
#include "jobs/CorvaneSearch.h"
#include "platform/ScopedHandle.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <optional>
#include <string>
#include <thread>

using namespace quillmark;

namespace {

// The sample is copied beside the tests under this name, apart from the test
// stand-in "Corvane.dll".
std::wstring SampleCorvanePath() {
  return TestFolder() + L"SampleCorvane.dll";
}

struct SearchTraits {
  using Handle = ICorvaneSearch*;
  static Handle Invalid() { return nullptr; }
  static void Free(Handle search) { search->Destroy(); }
};

struct Outcome {
  int32_t created = -1;
  int32_t initialized = -1;
  int32_t found = -1;
  bool anyResult = true;
  // What CoInitializeEx for a single-threaded apartment says afterwards:
  // S_OK for a thread without COM, S_FALSE for one already single-threaded,
  // RPC_E_CHANGED_MODE for a multithreaded one.
  HRESULT probe = E_UNEXPECTED;
};

HRESULT ProbeApartment() {
  const HRESULT probe = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(probe))
    CoUninitialize();
  return probe;
}

// Searches twice on a new thread whose COM the host has set up as `setup`
// says (none when empty).
Outcome SearchOnThread(std::optional<COINIT> setup) {
  Outcome outcome;
  std::thread([&] {
    const bool initialized = setup && SUCCEEDED(CoInitializeEx(nullptr, *setup));
    {
      const ScopedModule module(LoadLibraryW(SampleCorvanePath().c_str()));
      const auto create =
          module ? reinterpret_cast<CreateCorvaneComponentFunction>(reinterpret_cast<void*>(
                       GetProcAddress(module.get(), "CreateCorvaneComponent2")))
                 : nullptr;
      ICorvaneSearch* created = nullptr;
      if (create)
        outcome.created = create(&created);
      const ScopedGeneric<SearchTraits> search(created);
      if (search) {
        int32_t first = 7, second = 7, third = 7;
        outcome.initialized = search.get()->Initialize(0, &first, &second, &third);
        for (int pass = 0; pass < 2; ++pass)
          search.get()->Search(&outcome.found, 1);
        outcome.anyResult = search.get()->GetResult(0) || search.get()->GetResult(-1);
      }
    }
    outcome.probe = ProbeApartment();
    if (initialized)
      CoUninitialize();
  }).join();
  return outcome;
}

TEST(SampleCorvaneTest, FindsNothingAndLeavesTheThreadsApartmentAsItWas) {
  const struct {
    const char* name;
    std::optional<COINIT> setup;
    HRESULT probe;
  } cases[] = {
      {"thread without COM", std::nullopt, S_OK},
      {"single-threaded apartment", COINIT_APARTMENTTHREADED, S_FALSE},
      {"multithreaded apartment", COINIT_MULTITHREADED, RPC_E_CHANGED_MODE},
  };
  for (const auto& c : cases) {
    const Outcome outcome = SearchOnThread(c.setup);
    EXPECT_EQ(outcome.created, 0) << c.name;
    EXPECT_EQ(outcome.initialized, 0) << c.name;
    EXPECT_EQ(outcome.found, 0) << c.name;
    EXPECT_FALSE(outcome.anyResult) << c.name;
    EXPECT_EQ(outcome.probe, c.probe) << c.name;
  }
}

TEST(SampleCorvaneTest, RefusesToCreateIntoNothing) {
  const ScopedModule module(LoadLibraryW(SampleCorvanePath().c_str()));
  ASSERT_TRUE(module);
  const auto create = reinterpret_cast<CreateCorvaneComponentFunction>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), "CreateCorvaneComponent2")));
  ASSERT_NE(create, nullptr);
  EXPECT_NE(create(nullptr), 0);
}

TEST(SampleCorvaneTest, TheComponentReadsNoAntivirusNameAndUnloadsIt) {
  const std::wstring path = SampleCorvanePath();
  ASSERT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetAntivirusName(path.c_str()), L"");
  EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}

} // namespace
