#include "component/MachineIdentifier.h"
#include "component/ProcessState.h"
#include "component/QuillmarkImpl.h"
#include "component/Worker.h"
#include "jobs/Alive.h"
#include "jobs/JobContext.h"
#include "jobs/ReportingSettings.h"
#include "jobs/Scan.h"
#include "jobs/UserProfileValues.h"
#include "platform/MachineGuid.h"
#include "policy/DeliveryPolicy.h"
#include "siblings/SiblingControl.h"
#include "support/LoopbackHttpServer.h"
#include "tests/component/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;
using namespace testing_http;

namespace {

// Writes the product setting's ReportingEnabled, or deletes it.
void SetReporting(std::optional<DWORD> value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestSettingKey, 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (value)
    RegSetValueExW(key, kReportingEnabledValue, 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&*value), sizeof(*value));
  else
    RegDeleteValueW(key, kReportingEnabledValue);
  RegCloseKey(key);
}

// A job that turns reporting off when it runs, as a consent page might
// between two jobs of one pass.
class TurnOffJob : public Jobs::ReportJob {
public:
  TurnOffJob() : ReportJob(NewPendingFile()) {}
  Status Execute(JobContext&) override {
    SetReporting(0);
    return Status();
  }
};

class ReportingSwitchTest : public ::testing::Test {
protected:
  // The identifier's key is the installation's, which a fresh machine may
  // lack: it is made for the test and removed after it.
  void SetUp() override {
    jobs_ = FreshJobDirectory();
    SetReporting(std::nullopt);
    constexpr REGSAM kAccess = KEY_ALL_ACCESS | KEY_WOW64_32KEY;
    HKEY key = nullptr;
    keyMade_ = RegOpenKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, 0, kAccess, &key) != ERROR_SUCCESS;
    if (keyMade_) {
      ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, 0, nullptr, 0, kAccess, nullptr,
                                &key, nullptr),
                ERROR_SUCCESS);
    }
    RegCloseKey(key);
    EstablishMachineIdentifier(*process_);
  }
  void TearDown() override {
    SetReporting(std::nullopt);
    if (keyMade_)
      RegDeleteKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, KEY_WOW64_32KEY, 0);
  }

  // The stored identifier, braced; empty when none is stored.
  static std::wstring StoredIdentifier() {
    LSTATUS opened = ERROR_SUCCESS;
    const ScopedRegistryKey key =
        OpenMachineGuidKey(HKEY_CLASSES_ROOT, kMachineGuidKey, KEY_QUERY_VALUE, opened);
    std::wstring text;
    if (!key || !ReadRegistryString(key.get(), kMachineGuidValue, text, kMachineGuidCapacity).ok())
      return {};
    return text;
  }

  std::wstring jobs_;
  bool keyMade_ = false;
  const std::shared_ptr<FixedClock> clock_ =
      std::make_shared<FixedClock>(LocalTime(2009, 3, 15, 12, 0, 0));
  const std::shared_ptr<Environment> env_ = [this] {
    auto env = TestEnvironment(clock_);
    env->producerPass = [] {};
    return env;
  }();
  const std::shared_ptr<ProcessState> process_ = FreshProcess();
};

// Off: within a producer step nothing waits any more and the identifier is
// gone; the counter file stays. On again: a new identifier.
TEST_F(ReportingSwitchTest, OffDeletesWhatWouldLeaveAndOnMakesANewIdentifier) {
  const std::vector<std::wstring> pending = {L"20090315120000#Alive.report",
                                             L"20090315120000#Scan.report", L"Install.report"};
  for (const std::wstring& name : pending)
    ASSERT_TRUE(WriteTextFile(jobs_ + name));
  ASSERT_TRUE(WriteTextFile(jobs_ + L"20090314120000#Alive.completed"));
  ASSERT_TRUE(WriteTextFile(jobs_ + kUserProfileSaveFile, "[PROFILE]\r\n"));
  ASSERT_TRUE(WriteTextFile(jobs_ + L"itemsReportedYet", "3\r\n"));
  const std::wstring before = StoredIdentifier();
  ASSERT_FALSE(before.empty());

  SetReporting(0);
  ReporterState state(env_);
  ASSERT_TRUE(RunPass(*process_, state));
  EXPECT_TRUE(state.jobs.empty());
  EXPECT_EQ(DirectoryNames(jobs_),
            (std::vector<std::wstring>{L"20090314120000#Alive.completed", L"itemsReportedYet"}));
  EXPECT_EQ(StoredIdentifier(), L"");
  EXPECT_EQ(MachineUuid(*process_), L"");

  // Passes while off keep it so.
  process_->producerElapsedMs = 0;
  ASSERT_TRUE(RunPass(*process_, state));
  EXPECT_EQ(StoredIdentifier(), L"");

  SetReporting(1);
  process_->producerElapsedMs = 0;
  ASSERT_TRUE(RunPass(*process_, state));
  const std::wstring after = StoredIdentifier();
  EXPECT_FALSE(after.empty());
  EXPECT_NE(after, before) << "reports from before and after could be linked";
  EXPECT_EQ(MachineUuid(*process_).size(), 32u);
}

// The value is asked right before each send and hand-over: turned off
// between two jobs of one pass, the later ones send nothing.
TEST_F(ReportingSwitchTest, TurnedOffMidPassTheLaterJobsSendAndHandOverNothing) {
  LoopbackHttpServer server;
  env_->reportServer = {L"127.0.0.1", server.Port()};
  const siblings::BrantleLog log(FreshFolder(L"switch") + L"brantle.log");
  ASSERT_TRUE(WriteTextFile(jobs_ + L"20090315120000#Alive.report"));
  std::wstring scan;
  ASSERT_TRUE(JobStore(jobs_, *clock_).Create(L"Scan", &scan).ok());
  // A scan result with findings not reported yet, so the scan job has
  // something to hand over.
  const std::wstring scanResult = process_->moduleDirectory + L"ScanResult.xml";
  ASSERT_TRUE(CopyFileW((process_->moduleDirectory + L"scan-result.xml").c_str(),
                        scanResult.c_str(), FALSE));

  ReporterState state(env_);
  state.jobs.push_back(std::make_unique<TurnOffJob>());
  state.jobs.push_back(std::make_unique<Jobs::Alive>(
      JobStore(jobs_, *clock_).FileOf(L"20090315120000#Alive.report")));
  state.jobs.push_back(
      std::make_unique<Jobs::Scan>(JobStore(jobs_, *clock_).FileOf(scan.substr(jobs_.size()))));
  RunJobs(*process_, state, JobStore(jobs_, *clock_));

  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(log.Calls().empty()) << testing::PrintToString(log.Calls());
  for (const std::wstring& name : DirectoryNames(jobs_))
    EXPECT_FALSE(name.ends_with(L".completed")) << "completed unsent: " << siblings::Utf8(name);

  // A pass that starts with reporting off sends nothing either.
  ASSERT_TRUE(RunPass(*process_, state));
  EXPECT_TRUE(server.Requests().empty());

  // That pass deleted them. On again, the same jobs go.
  SetReporting(1);
  clock_->Skip(kLongestRetryMs);
  ASSERT_TRUE(WriteTextFile(jobs_ + L"20090315120000#Alive.report"));
  ASSERT_TRUE(WriteTextFile(scan));
  state.jobs.clear();
  state.jobs.push_back(std::make_unique<Jobs::Alive>(
      JobStore(jobs_, *clock_).FileOf(L"20090315120000#Alive.report")));
  state.jobs.push_back(
      std::make_unique<Jobs::Scan>(JobStore(jobs_, *clock_).FileOf(scan.substr(jobs_.size()))));
  RunJobs(*process_, state, JobStore(jobs_, *clock_));
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_FALSE(log.Calls().empty());
  DeleteFileW(scanResult.c_str());
}

TEST_F(ReportingSwitchTest, WhileOffNotifyQueuesNothingAndStartKeepsNoIdentifier) {
  SetReporting(0);
  process_->producerElapsedMs = 0;
  ReporterState state(env_);
  ASSERT_TRUE(RunPass(*process_, state)); // forgets the identifier
  ASSERT_EQ(StoredIdentifier(), L"");

  QuillmarkImpl reporter(env_, FreshProcess());
  EXPECT_EQ(reporter.Notify(NotifyKind::ProductUninstall, nullptr), S_OK);
  const std::wstring handedIn = FreshFolder(L"handed in") + L"Alive.report";
  ASSERT_TRUE(WriteTextFile(handedIn));
  EXPECT_EQ(reporter.Notify(NotifyKind::JobFile, handedIn.c_str()), S_FALSE);
  EXPECT_TRUE(DirectoryNames(jobs_).empty());
  ASSERT_EQ(reporter.Start(), S_OK);
  EXPECT_EQ(StoredIdentifier(), L"");
  EXPECT_EQ(reporter.Stop(), S_OK);
}

} // namespace
