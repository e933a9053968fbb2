/*
 * Tests the Scan job from end to end. It reads ScanResult.xml from the module directory and
 * compares the item IDs with the itemsReportedYet counter file in the job directory. It writes an
 * XML report into the job's own file, with Essentials and UserInfo elements followed by one Item
 * per ID not yet counted. If there are new items, it hands that file over, which the recorder logs
 * as an AddFile call. Only after a successful hand-over does it rewrite the counter file with the
 * new IDs merged in. The fixture gives each test a fresh job directory and a new Scan job, removes
 * files left in the module directory, and points the recorder at a cleared log. Further tests fail
 * each step in turn and check that nothing is written, counted or left behind.
 */
#include "jobs/Scan.h"

#include "jobs/JobFactory.h"
#include "jobs/ReportedIds.h"
#include "jobs/ScanResult.h"
#include "platform/CancellationToken.h"
#include "platform/ModulePaths.h"
#include "platform/ScopedHandle.h"
#include "siblings/SiblingControl.h"
#include "support/JobTestContext.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace quillmark;

using namespace testing_files;
using siblings::RecordedCalls;
using siblings::ScopedVariable;

namespace {

// The UTF-8 byte-order mark found at the start of counter files the job writes.
constexpr char kBom[] = "\xEF\xBB\xBF";

// Attribute names and values in file order.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// One child of the report's root, with its attributes kept in file order so tests can compare
// whole lists.
struct Element {
  std::string name;
  Attributes attributes;

  std::string Attribute(const std::string& attribute) const {
    for (const auto& [name, value] : attributes) {
      if (name == attribute)
        return value;
    }
    // A marker that no expected attribute value holds, so an absent attribute is told apart from
    // an empty one.
    return "(absent)";
  }
};

// The children of the report's root, with their attributes in file order.
std::vector<Element> ReportElements(const std::wstring& path) {
  // A missing report becomes empty text, which parses to no root and so gives an empty list.
  const std::optional<std::string> text = ReadTextFile(path);
  TiXmlDocument document;
  document.Parse(text ? text->c_str() : "");
  std::vector<Element> elements;
  const TiXmlElement* root = document.RootElement();
  // A root other than ROOT yields no elements, so a report with the wrong layout fails every
  // comparison made on it.
  if (!root || std::string(root->Value()) != "ROOT")
    return elements;
  for (const TiXmlElement* child = root->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    Element element{child->Value(), {}};
    for (const TiXmlAttribute* a = child->FirstAttribute(); a; a = a->Next())
      element.attributes.emplace_back(a->Name(), a->Value());
    elements.push_back(std::move(element));
  }
  return elements;
}

std::vector<std::string> Names(const std::vector<Element>& elements) {
  std::vector<std::string> names;
  for (const Element& element : elements)
    names.push_back(element.name);
  return names;
}

// A scan result with one "Src" holding items of the given IDs, each naming
// the file "item<ID>.dll".
std::string OneSource(const std::vector<std::string>& ids) {
  // Every item sits under the source location HKLM\Run, which becomes its KeyPath.
  std::string xml = "<Msg><Type><Src Location=\"HKLM\\Run\">";
  for (const std::string& id : ids)
    xml += "<Item ID=\"" + id + "\" Name=\"item" + id + ".dll\"/>";
  return xml + "</Src></Type></Msg>";
}

class ScanTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test starts with an empty job directory of its own.
    jobs_ = FreshJobDirectory();
    module_ = ctx_.moduleDirectory;
    // Removes the scan result and the product files that other tests copy beside the test program,
    // so none of them reaches this test's report.
    for (const wchar_t* name : {L"ScanResult.xml", L"DornCore.dll", L"DornGUI.exe"})
      DeleteFileW((module_ + name).c_str());
    // With the log cleared, HandOvers sees only the calls made during this test.
    DeleteFileW(log_.c_str());
    // The counter file the job is expected to use: itemsReportedYet in its job directory.
    counter_ = jobs_ + L"itemsReportedYet";
    std::wstring path;
    // The job file is created through the context's store under the Scan kind, and the job is
    // built from its name relative to the job directory.
    ASSERT_TRUE(ctx_.store.Create(L"Scan", &path).ok());
    // path.substr(jobs_.size()) strips the directory prefix, leaving only the file name.
    job_ = std::make_unique<Jobs::Scan>(ctx_.FileOf(path.substr(jobs_.size())));
  }

  void WriteScanResult(const std::string& xml) {
    ASSERT_TRUE(WriteTextFile(module_ + L"ScanResult.xml", xml));
  }

  void WriteCounter(const std::string& content) { ASSERT_TRUE(WriteTextFile(counter_, content)); }

  // "(missing)" tells an absent counter file apart from an empty one.
  std::string Counter() const { return ReadTextFile(counter_).value_or("(missing)"); }

  // The hand-overs Brantle.dll received.
  std::vector<std::string> HandOvers() const {
    std::vector<std::string> files;
    // Only AddFile lines count as hand-overs; other recorded calls are passed over.
    for (const std::string& line : RecordedCalls(log_)) {
      if (line.starts_with("AddFile "))
        files.push_back(line);
    }
    return files;
  }

  std::string HandOverOfJobFile() const {
    // The exact line logged when this job's file is handed over; the arguments after the path and
    // the result are fixed by this expectation.
    return "AddFile " + siblings::Utf8(job_->file().path()) + " 1 8 -> 0";
  }

  // The "FileName" of each "Item" of the job's report.
  std::vector<std::string> ReportedNames() const {
    std::vector<std::string> names;
    for (const Element& element : ReportElements(job_->file().path())) {
      if (element.name == "Item")
        names.push_back(element.Attribute("FileName"));
    }
    return names;
  }

  JobTestContext ctx_;
  std::wstring jobs_;
  std::wstring module_;
  std::wstring counter_;
  std::unique_ptr<Jobs::Scan> job_;
  const std::wstring log_ = GetModuleDirectory() + L"brantle.log";
  // Declared after log_, so log_ is already set when the variable is pointed at it; the variable
  // stays set for the whole test.
  const ScopedVariable logVariable_{kBrantleLogVariable, log_};
};

TEST_F(ScanTest, TheFactoryMakesTheJobForItsKind) {
  EXPECT_EQ(CreateJob(L"Scan")->GetKindName(), L"Scan");
  // The counter file is the one of the job directory the job runs in.
  static_cast<void>(ctx_.Run(*job_));
  // counterFilePath is taken from the directory the job ran in.
  EXPECT_EQ(job_->counterFilePath, jobs_ + L"itemsReportedYet");
}

TEST_F(ScanTest, ReportsTheNewItemAndCountsItAfterTheHandOver) {
  // The counter holds 3 and 7 and the scan finds 7, 9 and 3, so only 9 is new.
  WriteCounter(std::string(kBom) + "3\r\n7\r\n");
  WriteScanResult(OneSource({"7", "9", "3"}));

  EXPECT_TRUE(ctx_.Run(*job_).ok());
  // The report always starts with Essentials and UserInfo, followed by one Item per new ID.
  EXPECT_EQ(Names(ReportElements(job_->file().path())),
            (std::vector<std::string>{"Essentials", "UserInfo", "Item"}));
  EXPECT_EQ(ReportedNames(), std::vector<std::string>{"item9.dll"});
  EXPECT_EQ(HandOvers(), std::vector<std::string>{HandOverOfJobFile()});
  // After the hand-over, 9 is merged in order and the file is rewritten with the mark and CRLF
  // line ends.
  EXPECT_EQ(Counter(), std::string(kBom) + "3\r\n7\r\n9\r\n");
}

TEST_F(ScanTest, NothingNewIsDoneWithoutHandOver) {
  // Every ID found is already counted.
  WriteCounter(std::string(kBom) + "3\r\n7\r\n9\r\n");
  WriteScanResult(OneSource({"7", "9", "3"}));

  EXPECT_TRUE(ctx_.Run(*job_).ok());
  // The report still gets its two header elements, but with no items it is not handed over.
  EXPECT_EQ(Names(ReportElements(job_->file().path())),
            (std::vector<std::string>{"Essentials", "UserInfo"}));
  EXPECT_TRUE(HandOvers().empty());
  // The counter file is left exactly as it was.
  EXPECT_EQ(Counter(), std::string(kBom) + "3\r\n7\r\n9\r\n");
}

TEST_F(ScanTest, WithoutCounterFileEveryItemWithAnIdIsReportedAndTheFileIsMade) {
  // IDs are read as atoi reads them: "12abc" is 12, letters only are 0.
  WriteScanResult("<Msg><Type><Src>"
                  "<Item ID=\"12abc\" Name=\"a\"/><Item ID=\"abc\" Name=\"b\"/>"
                  "<Item Name=\"no ID\"/><Item ID=\"-1\" Name=\"minus one\"/>"
                  "<Item ID=\" +5\" Name=\"c\"/><Item ID=\"12\" Name=\"d\"/>"
                  "</Src></Type></Msg>");

  EXPECT_TRUE(ctx_.Run(*job_).ok());
  // "12abc" reads as 12, "abc" as 0, " +5" as 5 and "12" as 12. The item without an ID and the one
  // with -1 are dropped, so a, b, c and d are reported in scan order. The counter then holds 0, 5,
  // 12 and 12, sorted.
  EXPECT_EQ(ReportedNames(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(HandOvers(), std::vector<std::string>{HandOverOfJobFile()});
  // An ID found twice in one scan result is reported, and counted, twice.
  EXPECT_EQ(Counter(), std::string(kBom) + "0\r\n5\r\n12\r\n12\r\n");
}

TEST_F(ScanTest, ItemsCarryTheirFileVersionsAndTheProductFilesTheirsWithoutBlanks) {
  // Copies AllFields.dll over DornCore.dll and OtherLanguage.dll over DornGUI.exe, so the
  // Essentials element has product files whose versions it can read.
  ASSERT_TRUE(
      CopyFileW((module_ + L"AllFields.dll").c_str(), (module_ + L"DornCore.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((module_ + L"OtherLanguage.dll").c_str(),
                        (module_ + L"DornGUI.exe").c_str(), FALSE));
  const std::string library = siblings::Utf8(module_);
  WriteScanResult("<Msg><Type><Src Location=\"HKCU\\Run\">"
                  "<Item ID=\"1\" RegValue=\"Tool\" Name=\"AllFields.dll\" File=\"" +
                  library +
                  "AllFields.dll\" Md5=\"00ff\" Enable=\"1\"/>"
                  "<Item ID=\"2\" File=\"" +
                  library +
                  "NoCompanyName.dll\"/>"
                  "<Item ID=\"3\" File=\"" +
                  library + "missing.dll\"/></Src></Type></Msg>");

  EXPECT_TRUE(ctx_.Run(*job_).ok());
  const std::vector<Element> elements = ReportElements(job_->file().path());
  ASSERT_EQ(elements.size(), 5u);

  const std::string uuid = siblings::Utf8(kTestMachineUuid);
  // Essentials lists the product files alphabetically, with uuid last. DornCore.dll's version is
  // written with commas and no blanks. DornGUI.exe, copied from OtherLanguage.dll, and the files
  // that are absent give empty strings.
  EXPECT_EQ(elements[0].attributes, (Attributes{{"DornCore.dll", "1,0,2,15"},
                                                {"DornGUI.exe", ""},
                                                {"DornSvc.exe", ""},
                                                {"Quillmark.dll", ""},
                                                {"Ravel.sys", ""},
                                                {"Stoneward.sys", ""},
                                                {"uuid", uuid}}));
  // UserInfo carries only the machine uuid.
  EXPECT_EQ(elements[1].attributes, (Attributes{{"uuid", uuid}}));
  // Item attributes come out in alphabetical order. Ver keeps the blanks as the file gives them,
  // unlike Essentials, and KeyPath comes from the Src's Location.
  EXPECT_EQ(elements[2].attributes, (Attributes{
                                        {"Comp", "Dorn Test Works"},
                                        {"Desc", "Versioned test library"},
                                        {"Enable", "1"},
                                        {"FileName", "AllFields.dll"},
                                        {"FilePath", library + "AllFields.dll"},
                                        {"KeyPath", "HKCU\\Run"},
                                        {"MD5", "00ff"},
                                        {"ValueName", "Tool"},
                                        {"Ver", "1, 0, 2, 15"},
                                    }));
  const struct {
    const char* comp;
    const char* desc;
    const char* ver;
  } others[] = {{"", "Library without a company", "2.5"}, {"", "", ""}};
  // Both remaining items are still reported, with their KeyPath, and with an empty ValueName
  // because neither has a RegValue.
  for (size_t i = 0; i < std::size(others); ++i) {
    SCOPED_TRACE(i + 3);
    EXPECT_EQ(elements[3 + i].Attribute("Comp"), others[i].comp);
    EXPECT_EQ(elements[3 + i].Attribute("Desc"), others[i].desc);
    EXPECT_EQ(elements[3 + i].Attribute("Ver"), others[i].ver);
    EXPECT_EQ(elements[3 + i].Attribute("KeyPath"), "HKCU\\Run");
    EXPECT_EQ(elements[3 + i].Attribute("ValueName"), "");
  }
}

TEST_F(ScanTest, ReportDocumentMatchesTheExpectedFileByteForByte) {
  ASSERT_TRUE(
      CopyFileW((module_ + L"AllFields.dll").c_str(), (module_ + L"DornCore.dll").c_str(), FALSE));
  // The first item names its file relative to the current directory.
  ASSERT_TRUE(SetCurrentDirectoryW(module_.c_str()));
  const std::optional<std::string> scanResult = ReadTextFile(module_ + L"scan-result.xml");
  ASSERT_TRUE(scanResult) << "fixture scan-result.xml missing beside the test program";
  WriteScanResult(*scanResult);

  EXPECT_TRUE(ctx_.Run(*job_).ok());
  const std::optional<std::string> expected = ReadTextFile(module_ + L"scan-report.xml");
  ASSERT_TRUE(expected) << "fixture scan-report.xml missing beside the test program";
  // A byte-for-byte comparison, so any change in attribute order, quoting, encoding or line ends
  // shows.
  EXPECT_EQ(ReadTextFile(job_->file().path()).value_or(""), *expected);
}

TEST_F(ScanTest, FailedHandOverKeepsTheJobPendingAndTheCounterAsItWas) {
  WriteCounter(std::string(kBom) + "3\r\n7\r\n");
  WriteScanResult(OneSource({"7", "9", "3"}));
  {
    // Makes the recorded StartUpload return E_FAIL while this variable is set, so the hand-over
    // fails.
    const ScopedVariable failing(std::wstring(kBrantleResultPrefix) + L"StartUpload",
                                 std::to_wstring(E_FAIL));
    for (int run = 0; run < 2; ++run) {
      // Each failed run has already called AddFile, but the counter does not change.
      EXPECT_FALSE(ctx_.Run(*job_).ok());
      EXPECT_EQ(Counter(), std::string(kBom) + "3\r\n7\r\n");
    }
    // Two failed runs give two AddFile calls, so the hand-over is tried anew each time.
    EXPECT_EQ(HandOvers().size(), 2u);
  }
  // The same job object runs again; the counter file is written once, with
  // each ID once.
  EXPECT_TRUE(ctx_.Run(*job_).ok());
  EXPECT_EQ(HandOvers().size(), 3u);
  EXPECT_EQ(ReportedNames(), std::vector<std::string>{"item9.dll"});
  // After two failures and one success, 9 appears in the counter only once.
  EXPECT_EQ(Counter(), std::string(kBom) + "3\r\n7\r\n9\r\n");
}

TEST_F(ScanTest, WithoutTheUploadComponentNothingIsBuiltOrCountedUntilItIsThere) {
  WriteCounter(std::string(kBom) + "3\r\n");
  WriteScanResult(OneSource({"3", "9"}));
  const std::wstring installed = GetModuleDirectory() + L"Brantle.dll";
  const std::wstring away = GetModuleDirectory() + L"Brantle.away";
  // Each pass looks for the component afresh until it is found.
  ASSERT_TRUE(MoveFileW(installed.c_str(), away.c_str()));
  for (int pass = 0; pass < 2; ++pass) {
    // Resetting the bridge makes the next run look for the component again instead of reusing an
    // earlier lookup.
    ctx_.bridge.reset();
    // The run fails with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(ctx_.Run(*job_).error(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // Without an uploader to take it, the costly report is not even built.
    EXPECT_EQ(ReadTextFile(job_->file().path()), std::string());
  }
  // Neither failed pass touched the counter.
  EXPECT_EQ(Counter(), std::string(kBom) + "3\r\n");

  // Installed while the host runs: a later pass finds it.
  ASSERT_TRUE(MoveFileW(away.c_str(), installed.c_str()));
  ctx_.bridge.reset();
  // With the component back and the bridge reset, the same job now builds, hands over and counts
  // 9.
  EXPECT_TRUE(ctx_.Run(*job_).ok());
  EXPECT_EQ(HandOvers(), std::vector<std::string>{HandOverOfJobFile()});
  EXPECT_EQ(Counter(), std::string(kBom) + "3\r\n9\r\n");
}

TEST_F(ScanTest, ScanResultThatCannotBeLoadedChangesNothing) {
  // A null entry means no scan result file at all; the others are empty, unclosed, mismatched or
  // not XML.
  const char* const unreadable[] = {
      nullptr, // no file at all
      "",
      "<Msg><Type><Src><Item ID=\"9\"/></Src></Type>",
      "<Msg><Item ID=\"9\"></Msg>",
      "not XML at all",
  };
  WriteCounter(std::string(kBom) + "3\r\n");
  for (const char* xml : unreadable) {
    SCOPED_TRACE(xml ? xml : "(no file)");
    // Each case starts with no scan result, so a file left by the previous case never carries
    // over.
    DeleteFileW((module_ + L"ScanResult.xml").c_str());
    if (xml)
      WriteScanResult(xml);
    // Each run fails, leaving the job file empty, the counter as it was, and nothing handed over.
    EXPECT_FALSE(ctx_.Run(*job_).ok());
    EXPECT_EQ(ReadTextFile(job_->file().path()), std::string());
    EXPECT_EQ(Counter(), std::string(kBom) + "3\r\n");
    EXPECT_TRUE(HandOvers().empty());
  }
}

// The zeros after the document would be skipped if it were read: only its
// size keeps it from being reported.
TEST_F(ScanTest, ScanResultOverTheSizeLimitKeepsTheJobPendingUntilItIsSmaller) {
  WriteCounter(std::string(kBom) + "3\r\n");
  WriteScanResult(OneSource({"3", "9"}));
  const std::wstring scanResult = module_ + L"ScanResult.xml";
  // Pads the file with zeros to one byte over the limit, while the document itself is unchanged.
  ASSERT_TRUE(ResizeFile(scanResult, kMaxScanResultBytes + 1));
  for (int pass = 0; pass < 2; ++pass) {
    // The size alone fails the run with ERROR_FILE_TOO_LARGE, on every pass.
    EXPECT_EQ(ctx_.Run(*job_).error(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(ReadTextFile(job_->file().path()), std::string());
    EXPECT_TRUE(HandOvers().empty());
    EXPECT_EQ(Counter(), std::string(kBom) + "3\r\n");
  }

  // At exactly the limit, the same file is read and 9 is reported.
  ASSERT_TRUE(ResizeFile(scanResult, kMaxScanResultBytes));
  EXPECT_TRUE(ctx_.Run(*job_).ok());
  EXPECT_EQ(ReportedNames(), std::vector<std::string>{"item9.dll"});
  EXPECT_EQ(Counter(), std::string(kBom) + "3\r\n9\r\n");
}

// Holds a file open without sharing, so nobody else can open it.
ScopedFileHandle LockFile(const std::wstring& path) {
  // Share mode 0 makes every other open of the file fail while the handle lives.
  return ScopedFileHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST_F(ScanTest, UnreadableCounterFileOrUnwritableReportKeepsTheJobPending) {
  WriteScanResult(OneSource({"7", "9"}));
  WriteCounter(std::string(kBom) + "7\r\n");
  {
    // Read as empty, it would report 7 again and drop it from the file.
    const ScopedFileHandle locked = LockFile(counter_);
    ASSERT_TRUE(locked);
    // An unreadable counter fails the run rather than being treated as empty.
    EXPECT_FALSE(ctx_.Run(*job_).ok());
  }
  // The counter was read before any report was written, so the job file is still empty.
  EXPECT_EQ(ReadTextFile(job_->file().path()), std::string());
  {
    // A report that was not written is not handed over.
    const ScopedFileHandle locked = LockFile(job_->file().path());
    ASSERT_TRUE(locked);
    // Locking the job's own file makes writing the report fail, and so the run fails.
    EXPECT_FALSE(ctx_.Run(*job_).ok());
  }
  EXPECT_TRUE(HandOvers().empty());
  // Neither failed run handed anything over or changed the counter.
  EXPECT_EQ(Counter(), std::string(kBom) + "7\r\n");

  // Once both locks are released, the same job runs through: it reports 9 and counts it.
  EXPECT_TRUE(ctx_.Run(*job_).ok());
  EXPECT_EQ(ReportedNames(), std::vector<std::string>{"item9.dll"});
  EXPECT_EQ(Counter(), std::string(kBom) + "7\r\n9\r\n");
}

TEST_F(ScanTest, CounterFileThatCannotBeReplacedLeavesItWholeAndTheJobDone) {
  WriteScanResult(OneSource({"7", "9"}));
  WriteCounter(std::string(kBom) + "7\r\n");
  // FILE_SHARE_READ lets the job read the counter but not replace it.
  const ScopedFileHandle locked(CreateFileW(counter_.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
  ASSERT_TRUE(locked);

  // The run still succeeds and hands over, because the counter is written only after the hand-over
  // and its failure does not fail the job.
  EXPECT_TRUE(ctx_.Run(*job_).ok());
  EXPECT_EQ(HandOvers(), std::vector<std::string>{HandOverOfJobFile()});
  // The old counter stays whole, so 9 is still uncounted.
  EXPECT_EQ(Counter(), std::string(kBom) + "7\r\n");
  // Two names remain: the job file and the counter.
  EXPECT_EQ(DirectoryNames(jobs_).size(), 2u) << "a partial counter file was left behind";
}

TEST_F(ScanTest, CounterFileIsReadUpToItsFirstTextThatIsNoNumberAndWrittenWhole) {
  const std::string counted = "3\r\n7\r\n";
  const std::string all = std::string(kBom) + "3\r\n7\r\n9\r\n12\r\n";
  const std::vector<std::string> onlyNew = {"item9.dll", "item12.dll"};
  const std::vector<std::string> every = {"item3.dll", "item7.dll", "item9.dll", "item12.dll"};
  const struct {
    const char* name;
    std::string counter;
    std::vector<std::string> reported;
    std::string counterAfter;
  } cases[] = {
      {"UTF-8 with byte-order mark", kBom + counted, onlyNew, all},
      {"no byte-order mark, bare line feeds", "3\n7", onlyNew, all},
      {"UTF-16 with byte-order mark", "\xFF\xFE" + Utf16Bytes(counted), onlyNew, all},
      // Without its mark, UTF-16 reads as 3 followed by a null, which is no number.
      {"UTF-16 without byte-order mark",
       Utf16Bytes(counted),
       {"item7.dll", "item9.dll", "item12.dll"},
       all},
      {"UTF-16 big-endian", "\xFE\xFF" + ('\0' + Utf16Bytes(counted)).substr(0, 12), every, all},
      {"empty", "", every, all},
      {"only the byte-order mark", kBom, every, all},
      {"byte-order mark cut short", "\xEF\xBB", every, all},
      {"byte-order mark twice", kBom + std::string(kBom) + counted, every, all},
      {"garbage", "\x01\x02 garbage \xFF\r\n3\r\n7\r\n", every, all},
      {"bytes that are not UTF-8 after a number",
       "3\r\n\xFF\xFE\x80\r\n7\r\n",
       {"item7.dll", "item9.dll", "item12.dll"},
       all},
      {"a sequence cut short at the end", counted + "\xE2\x82", onlyNew, all},
      // A file cut in "12" holds a 1, which then counts as reported.
      {"cut in the last number", kBom + counted + "1", onlyNew,
       std::string(kBom) + "1\r\n3\r\n7\r\n9\r\n12\r\n"},
      {"everything counted, in other notations", "0x3 07\t011\r\n+0XC", {}, "0x3 07\t011\r\n+0XC"},
  };
  // The same scan result for every case: IDs 3, 7, 9 and 12.
  WriteScanResult(OneSource({"3", "7", "9", "12"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteCounter(c.counter);
    // Clearing the log lets each case count only its own hand-over.
    DeleteFileW(log_.c_str());

    EXPECT_TRUE(ctx_.Run(*job_).ok());
    EXPECT_EQ(ReportedNames(), c.reported);
    // No new items means no hand-over.
    EXPECT_EQ(HandOvers().size(), c.reported.empty() ? 0u : 1u);
    // The counter after each case holds what was read plus the reported IDs, sorted. For example,
    // "cut in the last number" reads 3, 7 and 1, reports 9 and 12, and is rewritten as 1, 3, 7, 9,
    // 12. The last case reads all four IDs from other notations, so nothing is reported and the
    // file is left in its own notation.
    EXPECT_EQ(Counter(), c.counterAfter);
    EXPECT_EQ(DirectoryNames(jobs_).size(), 2u) << "a partial counter file was left behind";
  }
}

TEST_F(ScanTest, HugeCounterFileKeepsEveryIdItHolds) {
  // Two million even IDs, about 16 MB.
  std::vector<int32_t> expected;
  std::string counter = kBom;
  // Even IDs from 0 to 3999998, two million entries in all.
  for (int32_t id = 0; id < 4000000; id += 2) {
    expected.push_back(id);
    counter += std::to_string(id) + "\r\n";
  }
  WriteCounter(counter);
  // 4 and 3999998 are even and already counted; 7 and 4000001 are new.
  WriteScanResult(OneSource({"4", "7", "3999998", "4000001"}));

  EXPECT_TRUE(ctx_.Run(*job_).ok());
  EXPECT_EQ(ReportedNames(), (std::vector<std::string>{"item7.dll", "item4000001.dll"}));
  EXPECT_EQ(HandOvers(), std::vector<std::string>{HandOverOfJobFile()});
  // 7 belongs at index 4, after 0, 2, 4 and 6.
  expected.insert(expected.begin() + 4, 7);
  // 4000001 is above every even ID, so it goes last.
  expected.push_back(4000001);
  std::vector<int32_t> ids;
  EXPECT_EQ(ReadReportedIds(counter_, ids), CounterFileRead::Read);
  EXPECT_EQ(ids, expected);
  // The rewritten file has the same order as the read-back list: 6, then 7, then 8.
  EXPECT_TRUE(Counter().starts_with(std::string(kBom) + "0\r\n2\r\n4\r\n6\r\n7\r\n8\r\n"));
}

TEST_F(ScanTest, StoppedWorkerWritesAndHandsOverNothing) {
  WriteScanResult(OneSource({"9"}));
  CancellationToken token;
  // The token is cancelled before the run starts.
  token.Cancel();

  // The run fails, and the job file stays empty with nothing handed over.
  EXPECT_FALSE(ctx_.Run(*job_, token).ok());
  EXPECT_EQ(ReadTextFile(job_->file().path()), std::string());
  EXPECT_TRUE(HandOvers().empty());
  // Neither a counter file nor the report's draft.
  EXPECT_EQ(DirectoryNames(jobs_),
            std::vector<std::wstring>{job_->file().path().substr(jobs_.size())});
}

} // namespace
