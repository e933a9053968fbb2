/*
 * Builds random job-file names from pieces and compares the job-name functions with a small model
 * written here: the stem, the kind after the first "#", stamping with a fixed clock, the class
 * CreateJob makes, the file's paths and time-stamp text, and the time value taken from a leading
 * number. Now and then it also writes such names as files in a directory and checks what a
 * dispatch queues. All choices come from the case's FuzzRandom, so a case replays exactly.
 */
#include "FuzzSupport.h"

#include "component/Dispatch.h"
#include "component/Environment.h"
#include "jobs/JobFactory.h"
#include "jobs/JobStore.h"
#include "jobs/QueuePlan.h"
#include "platform/TextConversion.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <set>

using namespace quillmark;

using namespace testing_files;

namespace {

// Pieces that meet the parser's edges: separators, time stamps, signed and overflowing numbers,
// known kinds in several cases, dots, extensions, non-ASCII letters and lone surrogate units.
const std::vector<std::wstring> kPieces = {L"#",
                                           L"##",
                                           L"20090315120000",
                                           L"0",
                                           L"00000000000000",
                                           L"-5",
                                           L" 7",
                                           L"+3",
                                           L"99999999999999999999999",
                                           L"9223372036854775807",
                                           L"9223372036854775808",
                                           L"Alive",
                                           L"ALIVE",
                                           L"alive2",
                                           L"Scan",
                                           L"UserProfile",
                                           L"Install",
                                           L"uninstall",
                                           L"Foo",
                                           L".",
                                           L".report",
                                           L".REPORT",
                                           L".completed",
                                           L"x.y",
                                           L" ",
                                           L"\u00e9",
                                           L"\u4e2d\u6587",
                                           L"\U0001F600",
                                           L"\xD800",
                                           L"\xDFFF",
                                           L"_",
                                           L"-",
                                           L"a",
                                           L"\u0130"};

// The clock that stamps names and binds jobs in every case.
const FixedClock& CaseClock() {
  // A function-local static made once, so every stamping and every JobStore sees the same instant
  // and results replay.
  static const FixedClock clock(LocalTime(2009, 3, 15, 12, 15, 0));
  return clock;
}

std::wstring RandomName(FuzzRandom& random) {
  std::wstring name;
  // One to eight pieces: for example "20090315120000", "#" and "Scan", followed by ".report", give
  // "20090315120000#Scan.report".
  const size_t count = 1 + random.Below(8);
  for (size_t i = 0; i < count; ++i)
    name += random.Pick(kPieces);
  // One name in ten gets up to 299 nines, and one in ten up to 39 hashes, at a random position
  // that can split a piece.
  if (random.OneIn(10))
    name.insert(random.Below(name.size() + 1), std::wstring(random.Below(300), L'9'));
  if (random.OneIn(10))
    name.insert(random.Below(name.size() + 1), std::wstring(random.Below(40), L'#'));
  if (random.OneIn(2))
    name += L".report";
  return name;
}

// Everything after the last slash or backslash, cut at its last dot. For example,
// "a/b.c/x.y.report" gives "x.y"; the dot in "b.c" is never seen because the folder part goes
// first.
std::wstring ExpectedStem(const std::wstring& name) {
  const size_t slash = name.find_last_of(L"\\/");
  std::wstring stem = slash == std::wstring::npos ? name : name.substr(slash + 1);
  const size_t dot = stem.rfind(L'.');
  return dot == std::wstring::npos ? stem : stem.substr(0, dot);
}

bool AllDigits(const std::wstring& text) {
  return !text.empty() &&
         std::ranges::all_of(text, [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::wstring AsciiLower(std::wstring text) {
  for (wchar_t& c : text)
    c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  return text;
}

// The class a kind should make: its own name for the five known kinds.
std::wstring ExpectedClass(const std::wstring& kind) {
  // Compared without ASCII case: "ALIVE" gives "Alive", "uninstall" gives "Uninstall", and
  // "alive2" gives "ReportJob".
  for (const wchar_t* known : {L"Install", L"Uninstall", L"Alive", L"Scan", L"UserProfile"}) {
    if (AsciiLower(kind) == AsciiLower(known))
      return known;
  }
  return L"ReportJob";
}

void CheckName(const std::wstring& name, Findings& findings) {
  const std::string shown = Escaped(name);
  const std::wstring stem = ExpectedStem(name);
  const size_t hash = stem.find(L'#');
  // The kind is the stem after its first "#", or the whole stem when it has none; for example,
  // "##Alive" gives "#Alive".
  const std::wstring kind = hash == std::wstring::npos ? stem : stem.substr(hash + 1);
  if (GetFileStem(name) != stem)
    findings.Fail("GetFileStem", shown);
  if (JobKindOf(name) != kind)
    findings.Fail("JobKindOf is not the stem after its first #", shown);

  const std::wstring stamped = StampedJobName(name, CaseClock());
  // A stem without "#" must come back stamped, and a stem with "#" must come back empty.
  if (stamped.empty() != (hash != std::wstring::npos))
    findings.Fail("a name without # is not stamped, or one with # is", shown);
  if (!stamped.empty()) {
    if (stamped.size() < 15 || !AllDigits(stamped.substr(0, 14)) || stamped[14] != L'#' ||
        !stamped.ends_with(L".report"))
      findings.Fail("a stamped name is not <14 digits>#<stem>.report", shown);
    if (!StampedJobName(stamped, CaseClock()).empty())
      findings.Fail("a stamped name is stamped again", shown);
    if (JobKindOf(stamped) != stem)
      findings.Fail("the kind of a stamped name is not the original stem", shown);
  }

  // The job's file gives it the store's time stamp, which a name without "#"
  // keeps.
  int64_t stamp = 0;
  CaseClock().TimeStamp(&stamp);
  const std::wstring directory = L"C:\\jobs\\";
  std::unique_ptr<Jobs::ReportJob> job;
  try {
    job = CreateJob(kind, JobStore(directory, CaseClock()).FileOf(name));
  } catch (const ConversionError&) {
    return; // the dispatch leaves such a file pending
  } catch (...) {
    findings.Fail("CreateJob throws something other than a conversion error", shown);
    return;
  }
  if (job->GetKindName() != ExpectedClass(kind))
    findings.Fail("CreateJob makes the wrong class", shown);

  const JobFile& file = job->file();
  // Both paths are plain concatenations with the directory, even when the name carries its own
  // folder part. The completed path swaps the extension for ".completed".
  if (file.path() != directory + name ||
      file.completedPath() != directory + GetFileStem(name) + L".completed")
    findings.Fail("job file paths", shown);
  const size_t last = name.rfind(L'#');
  const std::wstring timeText =
      last == std::wstring::npos || last < 2 ? L"" : name.substr(0, last - 1);
  if (file.timeStampText() != timeText)
    findings.Fail("job file time-stamp text", shown);

  const std::wstring className = job->GetKindName();
  const size_t first = name.find(L'#');
  int64_t expected = stamp;
  // Install and Uninstall expect a time value of zero whatever the name holds. Other names with
  // "#" take their leading number, and names without "#" keep the store's stamp.
  if (className == L"Install" || className == L"Uninstall") {
    expected = 0;
  } else if (first != std::wstring::npos) {
    // At most 259 units before the first "#" count as the number, so a name with 299 inserted
    // nines is cut there.
    const std::wstring digits = name.substr(0, std::min<size_t>(first, 259));
    if (!AllDigits(digits) || std::ranges::all_of(digits, [](wchar_t c) { return c == L'0'; }))
      return; // signs, blanks or no number: checked by the unit tests
    const std::wstring significant = digits.substr(digits.find_first_not_of(L'0'));
    // Leading zeros are dropped first, so "0042#Scan" expects 42. Numbers beyond INT64_MAX
    // saturate: more than 19 significant digits, or 19 digits comparing above
    // "9223372036854775807" (equal lengths compare as numbers), expect INT64_MAX, so
    // "9223372036854775808" expects INT64_MAX.
    expected = significant.size() > 19 ||
                       (significant.size() == 19 && significant > L"9223372036854775807")
                   ? INT64_MAX
                   : std::stoll(significant);
  }
  if (job->timeValue() != expected)
    findings.Fail("the time value is " + std::to_string(job->timeValue()) + ", not " +
                      std::to_string(expected),
                  shown);
}

// Names Windows accepts for a file in the job directory.
bool CanBeFileName(const std::wstring& name) {
  // The name must be non-empty, under 120 units, free of reserved characters, without a trailing
  // dot or space, and without surrogate units. With a 16-bit wchar_t, this refuses the
  // supplementary-character piece as well.
  return !name.empty() && name.size() < 120 &&
         name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos && name.back() != L'.' &&
         name.back() != L' ' &&
         std::ranges::none_of(name, [](wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; });
}

// A dispatch of a directory of such files queues each once, newest first,
// and loses none of them.
void CheckDispatch(FuzzRandom& random, Findings& findings) {
  const std::wstring directory = FreshJobDirectory();
  std::set<std::wstring> created;
  const size_t count = 1 + random.Below(8);
  for (size_t i = 0; i < count; ++i) {
    std::wstring name = RandomName(random);
    if (!name.ends_with(L".report"))
      name += L".report";
    // Only names Windows accepts and that were actually written are expected; the others are
    // dropped without a finding.
    if (CanBeFileName(name) && WriteTextFile(directory + name))
      created.insert(name);
  }
  std::string shown;
  for (const std::wstring& name : created)
    shown += Escaped(name) + " ";
  // Names that differ only in case are one file.
  const size_t before = DirectoryNames(directory).size();
  ReporterState state(ProductEnvironment());
  try {
    static_cast<void>(DispatchJobs(state, JobStore(directory, CaseClock())));
  } catch (...) {
    findings.Fail("DispatchJobs throws", shown);
    return;
  }
  // Counting the directory itself rather than `created` keeps names that collide by case from
  // counting twice.
  if (DirectoryNames(directory).size() != before)
    findings.Fail("a dispatch changed the number of job files", shown);
  std::set<std::wstring> queued;
  for (const auto& job : state.jobs) {
    if (!FileExists(job->file().path()))
      findings.Fail("a queued job has no file", shown);
    if (!queued.insert(job->file().path()).second)
      findings.Fail("a file was queued twice", shown);
  }
  // Newest first means non-increasing time values; equal values may sit in either order.
  if (!std::ranges::is_sorted(
          state.jobs, [](const auto& a, const auto& b) { return a->timeValue() > b->timeValue(); }))
    findings.Fail("the queue is not newest first", shown);
}

} // namespace

void FuzzJobNameCase(FuzzRandom& random, Findings& findings) {
  std::wstring name = RandomName(random);
  // One name in eight gets a folder prefix, using either separator; the forward-slash prefix
  // carries a dot that ExpectedStem must skip.
  if (random.OneIn(8))
    name = (random.OneIn(2) ? L"D:\\Temp\\" : L"a/b.c/") + name;
  CheckName(name, findings);
  // The dispatch check writes files to disk, so it runs in only one case in 25.
  if (random.OneIn(25))
    CheckDispatch(random, findings);
}
