/*
 * Tests qmtool's doctor command and its reporting check against a copy of the installation in a
 * folder beside the test program. Registry values under the test user's keys stand in for the
 * machine's policy and setting, a loopback HTTP server stands in for the report server, and a
 * fixed clock makes the age of each job file known. Run builds the probes for each doctor run,
 * mostly the real checks pointed at the test's folder, keys and server port, and it returns the
 * exit status and both outputs. Levels pulls each check's level out of the JSON output, so a test
 * can look up any check by its name.
 */
#include "tools/qmtool/DoctorCommand.h"

#include "diagnostics/ReportingCheck.h"
#include "diagnostics/ServerReachability.h"
#include "diagnostics/SiblingCheck.h"
#include "platform/ModulePaths.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;
using namespace testing_http;

namespace {

// The doctor's idea of now; job file names here are timestamps read against it, so their ages do
// not depend on when the tests run.
const FixedClock kClock(LocalTime(2009, 3, 15, 12, 0, 0));

// The test user's keys stand for the machine's policy and setting.
SettingsKeys TestKeys() {
  return {HKEY_CURRENT_USER, kTestPolicyKey, kTestSettingKey};
}

// Clears `name` under `key` and then stores it as a DWORD, a string or both when given; with
// neither it stays absent, and with both the string replaces the number.
void PutSetting(const wchar_t* key, const wchar_t* name, std::optional<DWORD> number,
                const wchar_t* text = nullptr) {
  HKEY opened = nullptr;
  // Opens the key in the 32-bit registry view; a failed ASSERT here returns from this function
  // only, not from the test.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                            nullptr, &opened, nullptr),
            ERROR_SUCCESS);
  // Deleted first, so that a value left by an earlier case never survives into a case that gives
  // none.
  RegDeleteValueW(opened, name);
  if (number)
    RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*number),
                   sizeof(*number));
  if (text)
    RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  RegCloseKey(opened);
}

// The doctor's reporting line: on or off and who decided, the server and who
// named it, plain or TLS, and values it passed over.
TEST(ReportingCheckTest, ShowsTheStateTheServerAndWhereEachWasDecided) {
  const std::wstring module = GetModuleDirectory();
  // Worked case: policy 1 with setting 0 still reads "on (machine policy)", so the policy outranks
  // the product setting, and an https server given without a port shows as port 443.
  const struct {
    const char* name;
    std::optional<DWORD> policyEnabled, settingEnabled;
    const wchar_t* policyServer;
    CheckLevel level;
    std::vector<std::wstring> found;
  } cases[] = {
      {"the build's",
       std::nullopt,
       std::nullopt,
       nullptr,
       CheckLevel::Ok,
       {L"on (build default); report server http://", L"(build default), plain HTTP"}},
      {"turned off by the product",
       std::nullopt,
       DWORD{0},
       nullptr,
       CheckLevel::Ok,
       {L"off (product setting): nothing is sent"}},
      {"the policy's server over TLS",
       DWORD{1},
       DWORD{0},
       L"https://reports.example.com",
       CheckLevel::Ok,
       {L"on (machine policy)", L"report server https://reports.example.com:443 (machine policy), "
                                L"over TLS"}},
      {"a malformed server",
       std::nullopt,
       std::nullopt,
       L"reports.example.com",
       CheckLevel::Warn,
       {L"(build default), plain HTTP", L"ignored: HKCU\\" + std::wstring(kTestPolicyKey) +
                                            L"\\ReportServer is not http://host[:port]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes all three values, so nothing one case leaves behind can decide the next.
    PutSetting(kTestPolicyKey, kReportingEnabledValue, c.policyEnabled);
    PutSetting(kTestSettingKey, kReportingEnabledValue, c.settingEnabled);
    PutSetting(kTestPolicyKey, kReportServerValue, std::nullopt, c.policyServer);
    const CheckResult result = CheckReporting(module, TestKeys());
    EXPECT_EQ(result.name, L"reporting");
    EXPECT_EQ(result.level, c.level);
    // Each expected part only has to appear somewhere in the found text; their order and the rest
    // of the text are not checked.
    for (const std::wstring& part : c.found)
      EXPECT_NE(result.found.find(part), std::wstring::npos)
          << testing::PrintToString(part) << " in " << testing::PrintToString(result.found);
  }
  // Leaves the test keys without these values, so later tests, the doctor's included, see the
  // build's default.
  PutSetting(kTestPolicyKey, kReportingEnabledValue, std::nullopt);
  PutSetting(kTestSettingKey, kReportingEnabledValue, std::nullopt);
  PutSetting(kTestPolicyKey, kReportServerValue, std::nullopt);

  // A folder without the DLL cannot say where it reports.
  EXPECT_EQ(CheckReporting(FreshFolder(L"no dll"), TestKeys()).level, CheckLevel::Fail);
}

// The level of each check, read from the JSON form: "name":"…","level":"…".
std::map<std::wstring, std::wstring> Levels(const std::wstring& json) {
  // Worked example: for {"name":"queue","level":"warn"}, nameStart is at the q, nameEnd is at the
  // quote after queue, and the level runs up to the next quote, giving queue → warn.
  std::map<std::wstring, std::wstring> levels;
  const std::wstring nameKey = L"{\"name\":\"";
  const std::wstring levelKey = L"\",\"level\":\"";
  // Searching again from at + 1 moves past this entry; a name key with no level key after it ends
  // the scan.
  for (size_t at = json.find(nameKey); at != std::wstring::npos; at = json.find(nameKey, at + 1)) {
    const size_t nameStart = at + nameKey.size();
    const size_t nameEnd = json.find(levelKey, nameStart);
    if (nameEnd == std::wstring::npos)
      break;
    const size_t levelStart = nameEnd + levelKey.size();
    // A name that appears twice keeps the level found last.
    levels[json.substr(nameStart, nameEnd - nameStart)] =
        json.substr(levelStart, json.find(L'"', levelStart) - levelStart);
  }
  return levels;
}

// The exit status of RunDoctorCommand, with what it wrote to its output stream and to its error
// stream.
struct DoctorRun {
  int status;
  std::wstring out;
  std::wstring err;
};

// An installation beside the test program: the test upload and anti-virus
// components beside its host, a job directory whose last heartbeat went out
// an hour ago, and a report server on loopback.
class DoctorCommandTest : public ::testing::Test {
public:
  // EachFaultIsFoundByItsCheck calls this again before each case, so every step must rebuild its
  // state from scratch.
  void SetUp() override {
    // Reset here because a case may have pointed serverPort_ at a refusing port.
    serverPort_ = server_.Port();
    module_ = FreshFolder(L"doctor");
    DeleteFileW((module_ + L"ReportJobs").c_str());
    // The job folder lives inside the installation folder, where the doctor looks for ReportJobs.
    jobs_ = FreshFolder(L"doctor\\ReportJobs");
    // The installation gets its own copies of the built DLLs, so a case can delete one without
    // touching the test program's.
    for (const wchar_t* sibling : {L"Brantle.dll", L"Corvane.dll", L"Quillmark.dll"})
      ASSERT_TRUE(
          CopyFileW((GetModuleDirectory() + sibling).c_str(), (module_ + sibling).c_str(), FALSE));
    // A completed heartbeat job: the only file the healthy run expects to find afterwards.
    ASSERT_TRUE(WriteTextFile(jobs_ + L"20090315110000#Alive.completed"));
  }

  DoctorRun Run(std::vector<std::wstring> args) {
    // The doctor calls this with the folder from its command line; each probe runs later, so the
    // folder is captured by value.
    const auto probes = [this](const std::wstring& moduleDirectory) {
      DoctorProbes made;
      made.reporting = [moduleDirectory] { return CheckReporting(moduleDirectory, TestKeys()); };
      // Captures this, so serverPort_ is read when the probe runs rather than when it is made.
      made.reportServer = [this] { return CheckReportServer({L"127.0.0.1", serverPort_}); };
      made.uploadComponent = [moduleDirectory] { return CheckUploadComponent(moduleDirectory); };
      made.antivirusComponent = [moduleDirectory] {
        return CheckAntivirusComponent(moduleDirectory);
      };
      // The identifier lives in the machine's registry, which these tests
      // leave alone; its check has tests of its own.
      made.machineIdentifier = [] {
        return CheckOk(L"machine identifier", L"stored: {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
      };
      return made;
    };
    std::wostringstream out;
    std::wostringstream err;
    // Passing kClock makes the doctor measure job ages against its fixed time.
    const int status = RunDoctorCommand(args, out, err, probes, kClock);
    return {status, out.str(), err.str()};
  }

  std::wstring module_;
  std::wstring jobs_;
  LoopbackHttpServer server_;
  // Declared after server_ and so initialized after it: the server already has a port when it is
  // read.
  unsigned short serverPort_ = server_.Port();
};

TEST_F(DoctorCommandTest, AHealthyInstallationIsOkInEveryCheck) {
  // --json comes before the folder here, and after it in EachFaultIsFoundByItsCheck, so both
  // orders are accepted.
  const DoctorRun run = Run({L"--json", module_});
  EXPECT_EQ(run.status, 0) << run.out;
  const auto levels = Levels(run.out);
  const std::vector<std::wstring> names = {
      L"reporting",          L"job directory",       L"queue",
      L"report server",      L"upload component",    L"anti-virus component",
      L"machine identifier", L"installation record", L"scan result",
      L"state files",        L"last delivery"};
  for (const std::wstring& name : names) {
    ASSERT_TRUE(levels.contains(name)) << name << "\n" << run.out;
    EXPECT_EQ(levels.at(name), L"ok") << name << "\n" << run.out;
  }
  // Also rules out any check beyond the eleven named.
  EXPECT_EQ(levels.size(), names.size()) << run.out;
  EXPECT_NE(run.out.find(L"\"result\":\"ok\""), std::wstring::npos) << run.out;
  EXPECT_TRUE(run.err.empty());
  // Nothing is left behind: the probe file is gone, no report was sent.
  EXPECT_EQ(DirectoryNames(jobs_), std::vector<std::wstring>{L"20090315110000#Alive.completed"});
  // The server's check opens a connection and sends nothing on it.
  for (const std::string& request : server_.Requests())
    EXPECT_TRUE(request.empty()) << request;
}

TEST_F(DoctorCommandTest, EachFaultIsFoundByItsCheck) {
  const struct {
    const char* fault;
    std::function<void(DoctorCommandTest&)> arrange;
    const wchar_t* check;
    const wchar_t* level;
    int status;
  } cases[] = {
      {"no upload component",
       [](DoctorCommandTest& t) { ASSERT_TRUE(DeleteFileW((t.module_ + L"Brantle.dll").c_str())); },
       L"upload component", L"fail", 2},
      {"a report server that refuses connections",
       [](DoctorCommandTest& t) { t.serverPort_ = RefusingPort(); }, L"report server", L"fail", 2},
      {"a scan result that does not parse",
       [](DoctorCommandTest& t) {
         ASSERT_TRUE(WriteTextFile(t.module_ + L"ScanResult.xml", "<Msg><Type><Src"));
       },
       L"scan result", L"fail", 2},
      {"a pending job five days old",
       [](DoctorCommandTest& t) {
         // A pending .report job named five days before kClock's time gives a warning, and the
         // status is 1 because nothing fails.
         ASSERT_TRUE(WriteTextFile(t.jobs_ + L"20090310120000#Alive.report"));
       },
       L"queue", L"warn", 1},
      {"a job directory that is a file",
       [](DoctorCommandTest& t) {
         EmptyDirectory(t.jobs_);
         ASSERT_TRUE(RemoveDirectoryW(t.jobs_.c_str()));
         // A file now sits where the job folder was, so the doctor cannot make the directory
         // again.
         ASSERT_TRUE(WriteTextFile(t.module_ + L"ReportJobs"));
       },
       L"job directory", L"fail", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // The fixture already ran SetUp once, and it runs again before each case, so no case's fault
    // carries into the next.
    SetUp();
    c.arrange(*this);
    const DoctorRun run = Run({module_, L"--json"});
    const auto levels = Levels(run.out);
    ASSERT_TRUE(levels.contains(c.check)) << run.out;
    EXPECT_EQ(levels.at(c.check), c.level) << run.out;
    // The status follows the worst level: 2 when any check fails, and 1 when there are warnings
    // alone.
    EXPECT_EQ(run.status, c.status) << run.out;
  }
}

TEST_F(DoctorCommandTest, TheTextFormPrintsALinePerCheckAndWhatToDo) {
  // Without the upload DLL the run fails with status 2, and that check gets a what-to-do line.
  ASSERT_TRUE(DeleteFileW((module_ + L"Brantle.dll").c_str()));
  const DoctorRun run = Run({module_});
  EXPECT_EQ(run.status, 2);
  // Each text line starts with its level padded to six characters ("ok" plus four spaces, "fail"
  // plus two), and the job directory line shows the folder in full.
  EXPECT_NE(run.out.find(L"ok    job directory: " + jobs_), std::wstring::npos) << run.out;
  const size_t failed = run.out.find(L"fail  upload component: ");
  ASSERT_NE(failed, std::wstring::npos) << run.out;
  // The advice is indented to the message column and searched only after the failing line.
  EXPECT_NE(run.out.find(L"      what to do: ", failed), std::wstring::npos) << run.out;
  EXPECT_NE(run.out.find(L"result: fail\n"), std::wstring::npos) << run.out;
}

TEST_F(DoctorCommandTest, HelpGoesToStandardOutputAndABadCommandLineFails) {
  for (const wchar_t* help : {L"--help", L"-h"}) {
    const DoctorRun run = Run({help});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(L"usage: qmtool doctor"), std::wstring::npos);
    EXPECT_TRUE(run.err.empty());
  }
  // No arguments, --json alone, two folders and an unknown option all give status 2, print the
  // usage to the error stream, and print nothing to standard output.
  for (const std::vector<std::wstring>& bad :
       {std::vector<std::wstring>{}, {L"--json"}, {module_, module_}, {L"--verbose", module_}}) {
    const DoctorRun run = Run(bad);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(L"usage: qmtool doctor"), std::wstring::npos);
  }
}

} // namespace
