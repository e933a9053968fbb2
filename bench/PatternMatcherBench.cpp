// The component's six patterns over a job directory's file names, matched by
// PatternMatcher and, on equivalent expressions, by std::wregex and PCRE2
// (16-bit, interpreted and JIT). Prints Google Benchmark's table, then the
// nanoseconds per match of each engine and the ratios.
#define PCRE2_CODE_UNIT_WIDTH 16
#include "pattern/PatternMatcher.h"

#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace quillmark;

namespace {

struct SystemPattern {
  const char* name;
  const wchar_t* pattern; // this matcher's language
  bool caseSensitive;
  const wchar_t* regex; // the same for std::wregex and PCRE2
  bool shapeSubjects;   // identifier texts rather than file names
};

const SystemPattern kPatterns[] = {
    {"report", LR"(\.report$)", false, LR"(\.report$)", false},
    {"userprofile", L"userprofile.report$", false, L"userprofile.report$", false},
    {"install", L"install", false, L"install", false},
    {"alive_today", LR"(20091106\d\d\d\d\d\d#ALIVE\.)", false, LR"(20091106\d{6}#alive\.)", false},
    {"completed", LR"(^2009..05.*\.completed$)", false, LR"(^2009..05.*\.completed$)", false},
    {"shape",
     LR"(^[^\a]\a\a\a\a\a\a\a\a\-\a\a\a\a\-\a\a\a\a\-\a\a\a\a\-\a\a\a\a\a\a\a\a\a\a\a\a[^\a]$)",
     true,
     LR"(^[^a][a-zA-Z0-9]{8}-[a-zA-Z0-9]{4}-[a-zA-Z0-9]{4}-[a-zA-Z0-9]{4}-[a-zA-Z0-9]{12}[^a]$)",
     true},
};

// What a job directory holds after some days of use.
const std::vector<std::wstring> kFileNames = {
    L"20091106080000#Alive.report",
    L"20091105080000#Alive.completed",
    L"20091104080000#Alive.completed",
    L"20091106081500#Scan.report",
    L"20091105093015#Scan.completed",
    L"20091105101010#Scan.completed",
    L"20091106080000#UserProfile.report",
    L"20091105080000#UserProfile.completed",
    L"20091101120000#Install.completed",
    L"20091106073000#Uninstall.report",
    L"20091106080001#Alive.REPORT",
    L"20091103080000#Scan.completed",
    L"itemsReportedYet",
    L"userProfileSave",
    L"20091106080000#Scan.report.tmp",
    L"desktop.ini",
};

const std::vector<std::wstring> kShapeSubjects = {
    L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", L"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}",
    L"(ZZZZZZZZ-YYYY-XXXX-WWWW-VVVVVVVVVVVV)", L"a6F9619FF-8B86-D011-B42D-00C04FC964FF}",
    L"{6F9619FF-8B86-D011-B42D-00C04FC964F}",  L"{6F9619FF_8B86-D011-B42D-00C04FC964FF}",
    L"6F9619FF8B86D011B42D00C04FC964FF",       L"",
};

const std::vector<std::wstring>& SubjectsOf(const SystemPattern& pattern) {
  return pattern.shapeSubjects ? kShapeSubjects : kFileNames;
}

std::u16string ToU16(const std::wstring& text) {
  return {text.begin(), text.end()};
}

// Ways of answering "does the pattern occur in this subject?".
class Engine {
public:
  virtual ~Engine() = default;
  virtual bool Matches(std::size_t subject) = 0;
};

class OwnEngine : public Engine {
public:
  OwnEngine(const SystemPattern& pattern, const std::vector<std::wstring>& subjects)
      : subjects_(subjects) {
    if (matcher_.Parse(pattern.pattern, pattern.caseSensitive) != ParseError::NoError) {
      std::fprintf(stderr, "pattern %s does not compile\n", pattern.name);
      std::exit(1);
    }
  }
  bool Matches(std::size_t subject) override {
    return matcher_.Match(subjects_[subject].c_str(), context_);
  }

private:
  const std::vector<std::wstring>& subjects_;
  PatternMatcher matcher_;
  MatchContext context_;
};

class WregexEngine : public Engine {
public:
  WregexEngine(const SystemPattern& pattern, const std::vector<std::wstring>& subjects)
      : subjects_(subjects),
        regex_(pattern.regex,
               pattern.caseSensitive
                   ? std::regex::ECMAScript | std::regex::optimize
                   : std::regex::ECMAScript | std::regex::optimize | std::regex::icase) {}
  bool Matches(std::size_t subject) override {
    return std::regex_search(subjects_[subject], regex_);
  }

private:
  const std::vector<std::wstring>& subjects_;
  std::wregex regex_;
};

class Pcre2Engine : public Engine {
public:
  Pcre2Engine(const SystemPattern& pattern, const std::vector<std::wstring>& subjects, bool jit)
      : jit_(jit) {
    for (const auto& subject : subjects) {
      subjects_.push_back(ToU16(subject));
    }
    const std::u16string regex = ToU16(pattern.regex);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // DOTALL and DOLLAR_ENDONLY give '.' and '$' the meaning they have in
    // this matcher's language.
    const uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY |
                             (pattern.caseSensitive ? 0u : static_cast<uint32_t>(PCRE2_CASELESS));
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex.c_str()), regex.size(), options,
                              &error, &offset, nullptr));
    if (!code_ || (jit && pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) != 0)) {
      std::fprintf(stderr, "PCRE2 cannot compile %s\n", pattern.name);
      std::exit(1);
    }
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  }
  bool Matches(std::size_t subject) override {
    const auto text = reinterpret_cast<PCRE2_SPTR>(subjects_[subject].c_str());
    const auto length = subjects_[subject].size();
    const int result = jit_ ? pcre2_jit_match(code_.get(), text, length, 0, 0, data_.get(), nullptr)
                            : pcre2_match(code_.get(), text, length, 0, 0, data_.get(), nullptr);
    return result >= 0;
  }

private:
  struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  struct DataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };
  bool jit_;
  std::vector<std::u16string> subjects_;
  std::unique_ptr<pcre2_code, CodeFree> code_;
  std::unique_ptr<pcre2_match_data, DataFree> data_;
};

const char* const kEngineNames[] = {"PatternMatcher", "std::wregex", "PCRE2", "PCRE2-JIT"};

std::unique_ptr<Engine> MakeEngine(int engine, const SystemPattern& pattern) {
  const auto& subjects = SubjectsOf(pattern);
  switch (engine) {
  case 0:
    return std::make_unique<OwnEngine>(pattern, subjects);
  case 1:
    return std::make_unique<WregexEngine>(pattern, subjects);
  default:
    return std::make_unique<Pcre2Engine>(pattern, subjects, engine == 3);
  }
}

// The expressions are only comparable if every engine gives every answer alike.
bool EnginesAgree() {
  bool agree = true;
  for (const auto& pattern : kPatterns) {
    const auto& subjects = SubjectsOf(pattern);
    auto own = MakeEngine(0, pattern);
    for (int engine = 1; engine < 4; ++engine) {
      auto other = MakeEngine(engine, pattern);
      for (std::size_t i = 0; i < subjects.size(); ++i) {
        if (own->Matches(i) != other->Matches(i)) {
          std::fprintf(stderr, "%s: %s disagrees on subject %zu\n", pattern.name,
                       kEngineNames[engine], i);
          agree = false;
        }
      }
    }
  }
  return agree;
}

void MatchAll(benchmark::State& state, const SystemPattern& pattern, int engine) {
  const auto matcher = MakeEngine(engine, pattern);
  const std::size_t count = SubjectsOf(pattern).size();
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) {
      benchmark::DoNotOptimize(matcher->Matches(i));
    }
  }
  state.counters["ns_per_match"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Keeps the nanoseconds per match of every benchmark for the summary: the
// median when runs are repeated, else the single run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const auto counter = run.counters.find("ns_per_match");
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (counter != run.counters.end() && (median || run.run_type == Run::RT_Iteration)) {
        nanoseconds[run.run_name.str()] = counter->second.value * 1e9;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;
};

std::string BenchmarkName(const SystemPattern& pattern, int engine) {
  return std::string(pattern.name) + "/" + kEngineNames[engine];
}

void PrintSummary(const std::map<std::string, double>& nanoseconds) {
  std::printf("\n%-12s %14s %12s %10s %10s %14s %14s\n", "pattern", "PatternMatcher", "std::wregex",
              "PCRE2", "PCRE2-JIT", "vs PCRE2-JIT", "wregex/ours");
  for (const auto& pattern : kPatterns) {
    std::array<double, 4> ns{};
    for (int engine = 0; engine < 4; ++engine) {
      const auto found = nanoseconds.find(BenchmarkName(pattern, engine));
      ns[engine] = found == nanoseconds.end() ? 0.0 : found->second;
    }
    std::printf("%-12s %14.1f %12.1f %10.1f %10.1f %13.2fx %13.1fx\n", pattern.name, ns[0], ns[1],
                ns[2], ns[3], ns[0] / ns[3], ns[1] / ns[0]);
  }
  std::printf("(ns per match; 'vs PCRE2-JIT' is our time over PCRE2-JIT's, lower is better;\n"
              " 'wregex/ours' is std::wregex's time over ours, higher is better)\n");
}

} // namespace

int main(int argc, char** argv) {
  if (!EnginesAgree()) {
    return 1;
  }
  for (const auto& pattern : kPatterns) {
    for (int engine = 0; engine < 4; ++engine) {
      benchmark::RegisterBenchmark(BenchmarkName(pattern, engine).c_str(), MatchAll, pattern,
                                   engine);
    }
  }
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter.nanoseconds);
  return 0;
}
