// Dispatch of pending job files of a kind without a class of its own: the
// component's DispatchJobs and RunJobs against the bare Win32 calls that list
// the same files and rename each one to its completed name.
//
// usage: dispatch_bench [--repetitions R] [COUNT...]   (default 3; 100 1000 10000)
// Prints, for each COUNT, the median milliseconds of both ways.
#include "BenchFigures.h"
#include "component/Dispatch.h"
#include "component/Environment.h"
#include "component/ProcessState.h"
#include "component/Worker.h"
#include "jobs/JobStore.h"
#include "platform/ScopedHandle.h"
#include "support/TestFiles.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using namespace quillmark;

namespace {

constexpr wchar_t kPendingSuffix[] = L".report";
constexpr wchar_t kCompletedSuffix[] = L".completed";

bool EndsWith(const std::wstring& name, const wchar_t* suffix) {
  const size_t length = std::wcslen(suffix);
  return name.size() >= length && _wcsicmp(name.c_str() + name.size() - length, suffix) == 0;
}

// Names the queue would run newest first; each a distinct time stamp.
std::wstring PendingName(int index) {
  wchar_t name[64];
  std::swprintf(name, 64, L"%014lld#Bench.report", 20090315000000LL + index);
  return name;
}

bool FillJobDirectory(const std::wstring& directory, int count) {
  for (int i = 0; i < count; ++i) {
    if (!testing_files::WriteTextFile(directory + PendingName(i)))
      return false;
  }
  return true;
}

// The plain files of `directory` that end in `suffix`.
int CountEndingIn(const std::wstring& directory, const wchar_t* suffix) {
  int count = 0;
  for (const std::wstring& name : testing_files::DirectoryNames(directory))
    count += EndsWith(name, suffix) ? 1 : 0;
  return count;
}

double ComponentDispatch(const JobStore& store) {
  bench::Stopwatch watch;
  ProcessState process;
  ReporterState state(ProductEnvironment());
  static_cast<void>(DispatchJobs(state, store));
  RunJobs(process, state, store);
  return watch.ElapsedMs();
}

double BareListAndRename(const std::wstring& directory) {
  bench::Stopwatch watch;
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  {
    ScopedFindHandle find(FindFirstFileW((directory + L"*").c_str(), &entry));
    if (find) {
      do {
        const std::wstring name = entry.cFileName;
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && EndsWith(name, kPendingSuffix))
          names.push_back(name);
      } while (FindNextFileW(find.get(), &entry));
    }
  }
  for (const std::wstring& name : names) {
    const std::wstring stem = name.substr(0, name.size() - std::wcslen(kPendingSuffix));
    MoveFileW((directory + name).c_str(), (directory + stem + kCompletedSuffix).c_str());
  }
  return watch.ElapsedMs();
}

// Runs one way over a freshly filled directory; false when it did not turn
// every pending file into a completed one.
template <typename Way>
bool TimeOnce(const std::wstring& directory, int count, Way way, std::vector<double>& samples) {
  testing_files::EmptyDirectory(directory);
  if (!FillJobDirectory(directory, count)) {
    std::fprintf(stderr, "dispatch_bench: cannot create %d job files\n", count);
    return false;
  }
  samples.push_back(way());
  const bool complete = CountEndingIn(directory, kCompletedSuffix) == count &&
                        CountEndingIn(directory, kPendingSuffix) == 0;
  if (!complete)
    std::fprintf(stderr, "dispatch_bench: not every one of %d files was completed\n", count);
  testing_files::EmptyDirectory(directory);
  return complete;
}

void Usage() {
  std::fputs("usage: dispatch_bench [--repetitions R] [COUNT...]\n", stderr);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  int repetitions = 3;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    wchar_t* end = nullptr;
    if (std::wcscmp(argv[i], L"--repetitions") == 0 && i + 1 < argc) {
      repetitions = static_cast<int>(std::wcstol(argv[++i], &end, 10));
    } else {
      counts.push_back(static_cast<int>(std::wcstol(argv[i], &end, 10)));
    }
    if (*end != L'\0' || repetitions < 1 || (!counts.empty() && counts.back() < 1)) {
      Usage();
      return 2;
    }
  }
  if (counts.empty())
    counts = {100, 1000, 10000};

  const std::wstring directory = testing_files::FreshJobDirectory();
  const JobStore store(directory, *ProductEnvironment()->clock);
  bool sound = true;
  for (const int count : counts) {
    std::vector<double> component;
    std::vector<double> bare;
    // Alternate which way goes first, so neither always meets a warm cache.
    for (int r = 0; r < repetitions; ++r) {
      const auto componentWay = [&] { return ComponentDispatch(store); };
      const auto bareWay = [&] { return BareListAndRename(directory); };
      if (r % 2 == 0) {
        sound = TimeOnce(directory, count, componentWay, component) && sound;
        sound = TimeOnce(directory, count, bareWay, bare) && sound;
      } else {
        sound = TimeOnce(directory, count, bareWay, bare) && sound;
        sound = TimeOnce(directory, count, componentWay, component) && sound;
      }
    }
    const std::string prefix = "dispatch." + std::to_string(count);
    bench::PrintFigure((prefix + ".component_ms").c_str(), bench::Median(component));
    bench::PrintFigure((prefix + ".bare_ms").c_str(), bench::Median(bare));
  }
  return sound ? 0 : 1;
}
