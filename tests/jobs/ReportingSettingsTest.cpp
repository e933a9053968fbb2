/*
 * Tests ReportingSwitch, which decides whether reporting is on and which report server to use. It
 * looks first at a policy key, then at a setting key, then at built-in defaults, and it resolves
 * the on/off switch and the server separately. Each test writes its values under HKEY_CURRENT_USER
 * through Put and then asks the switch. TearDown removes all four values, so no case sees
 * another's leftovers. A malformed value is skipped in favour of the next source and named in the
 * problems list. A separate test loads the shipped ADMX template and checks that its policies
 * write the key and value names the code reads.
 */
#include "jobs/ReportingSettings.h"
#include "platform/ModulePaths.h"
#include "platform/TextConversion.h"
#include "support/TestFiles.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace quillmark;

using namespace testing_files;

namespace {

// A registry value as a test stores it: a DWORD, a string, or nothing.
using Stored = std::variant<std::monostate, DWORD, std::wstring>;

// Creates the key if needed, in the 32-bit registry view, and fails the test at once if it cannot
// be opened.
void Put(const wchar_t* subKey, const wchar_t* name, const Stored& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Deleting first means an empty Stored leaves the value absent, and a value of one type never
  // survives when a value of another type is written.
  RegDeleteValueW(key, name);
  if (const DWORD* number = std::get_if<DWORD>(&value))
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(number), sizeof(*number));
  if (const std::wstring* text = std::get_if<std::wstring>(&value))
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                   static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

class ReportingSettingsTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Clears both value names in both keys after every test, including values the test never set.
    for (const wchar_t* key : {kTestPolicyKey, kTestSettingKey})
      for (const wchar_t* name : {kReportingEnabledValue, kReportServerValue})
        Put(key, name, {});
  }

  // The built-in server: the host on plain HTTP, port 80, without TLS.
  const ReportServer built_{L"report.quillmark.net", 80, false};
  // Both test keys sit under HKEY_CURRENT_USER, with the policy key listed first.
  const SettingsKeys keys_{HKEY_CURRENT_USER, kTestPolicyKey, kTestSettingKey};
};

// The policy wins over the setting, the setting over the build; each value
// on its own; a malformed value is passed over, and named.
TEST_F(ReportingSettingsTest, PolicyThenSettingThenBuildWithMalformedValuesPassedOver) {
  // What an https address on the default port resolves to: the host, port 443 and TLS on.
  const ReportServer tls{L"reports.example.com", 443, true};
  const struct {
    const char* name;
    Stored policyEnabled, settingEnabled;
    Stored policyServer, settingServer;
    bool builtEnabled;
    bool enabled;
    SettingSource enabledFrom;
    ReportServer server;
    SettingSource serverFrom;
    // The number of malformed values expected. In the "malformed policy values" case, the policy
    // switch is the string "0" instead of a DWORD and the policy server carries a path, which
    // gives 2. In the last case, all four values are malformed, which gives 4.
    size_t problems;
  } cases[] = {
      {"nothing set: the build",
       {},
       {},
       {},
       {},
       true,
       true,
       SettingSource::Build,
       built_,
       SettingSource::Build,
       0},
      {"nothing set, built off",
       {},
       {},
       {},
       {},
       false,
       false,
       SettingSource::Build,
       built_,
       SettingSource::Build,
       0},
      {"setting off",
       {},
       DWORD{0},
       {},
       {},
       true,
       false,
       SettingSource::Setting,
       built_,
       SettingSource::Build,
       0},
      {"setting on over a build that is off",
       {},
       DWORD{1},
       {},
       {},
       false,
       true,
       SettingSource::Setting,
       built_,
       SettingSource::Build,
       0},
      {"policy off over setting on",
       DWORD{0},
       DWORD{1},
       {},
       {},
       true,
       false,
       SettingSource::Policy,
       built_,
       SettingSource::Build,
       0},
      {"policy on over setting off",
       DWORD{1},
       DWORD{0},
       {},
       {},
       false,
       true,
       SettingSource::Policy,
       built_,
       SettingSource::Build,
       0},
      {"servers: the policy's",
       {},
       {},
       std::wstring(L"https://reports.example.com"),
       std::wstring(L"http://other.example:8080"),
       true,
       true,
       SettingSource::Build,
       tls,
       SettingSource::Policy,
       0},
      {"server from the setting, switch from the policy",
       DWORD{1},
       {},
       {},
       std::wstring(L"HTTPS://reports.example.com:443"),
       false,
       true,
       SettingSource::Policy,
       tls,
       SettingSource::Setting,
       0},
      {"malformed policy values fall through to the setting", std::wstring(L"0"), DWORD{0},
       std::wstring(L"http://reports.example.com/urlrcv.php"),
       std::wstring(L"https://reports.example.com"), true, false, SettingSource::Setting, tls,
       SettingSource::Setting, 2},
      {"malformed everywhere: the build", DWORD{2}, std::wstring(L"yes"),
       std::wstring(L"ftp://reports.example.com"), DWORD{1}, true, true, SettingSource::Build,
       built_, SettingSource::Build, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(kTestPolicyKey, kReportingEnabledValue, c.policyEnabled);
    Put(kTestSettingKey, kReportingEnabledValue, c.settingEnabled);
    Put(kTestPolicyKey, kReportServerValue, c.policyServer);
    Put(kTestSettingKey, kReportServerValue, c.settingServer);
    // A fresh switch per case, built with the case's built-in switch state and the fixed built-in
    // server.
    const ReportingSettings settings = ReportingSwitch(keys_, c.builtEnabled, built_).Current();
    EXPECT_EQ(settings.enabled, c.enabled);
    EXPECT_EQ(settings.enabledFrom, c.enabledFrom);
    // The server is resolved on its own, so it can come from the setting while the switch comes
    // from the policy, as in the eighth case.
    EXPECT_EQ(settings.server, c.server);
    EXPECT_EQ(settings.serverFrom, c.serverFrom);
    // On failure, prints the problem texts to show which values were rejected.
    EXPECT_EQ(settings.problems.size(), c.problems) << testing::PrintToString(settings.problems);
  }
}

// A change reaches a switch already made, at the next question.
TEST_F(ReportingSettingsTest, TheSwitchReadsTheRegistryEachTimeItIsAsked) {
  // Made once and asked again after each registry change, so each answer must reflect the registry
  // as it is at that moment.
  const ReportingSwitch reporting(keys_, true, built_);
  EXPECT_TRUE(reporting.On());
  Put(kTestSettingKey, kReportingEnabledValue, DWORD{0});
  EXPECT_FALSE(reporting.On());
  // Policy 1 outranks the setting 0 written just before, so reporting is on again.
  Put(kTestPolicyKey, kReportingEnabledValue, DWORD{1});
  EXPECT_TRUE(reporting.On());
  // The lambda writes a malformed policy server and reads the problems in one step. The single
  // problem must name the ReportServer value.
  const std::vector<std::wstring> problems = [&] {
    Put(kTestPolicyKey, kReportServerValue, std::wstring(L"http://bad/"));
    return reporting.Current().problems;
  }();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find(L"ReportServer"), std::wstring::npos);
}

// The Group Policy template administrators import sets exactly the values
// the code reads, under the key it reads them from.
TEST(PolicyTemplateTest, SetsTheValuesTheCodeReads) {
  // The template is loaded from the directory of the test program.
  const std::string path = WideToNarrow(GetModuleDirectory() + L"Quillmark.admx");
  TiXmlDocument admx;
  ASSERT_TRUE(admx.LoadFile(path.c_str())) << path;
  // With no root element, policies becomes null and the next assertion stops the test instead of
  // dereferencing it.
  const TiXmlElement* policies =
      admx.RootElement() ? admx.RootElement()->FirstChildElement("policies") : nullptr;
  ASSERT_NE(policies, nullptr);
  std::vector<std::string> keys;
  std::vector<std::string> values;
  for (const TiXmlElement* policy = policies->FirstChildElement("policy"); policy;
       policy = policy->NextSiblingElement("policy")) {
    // Each policy must apply to the machine, not to a user.
    EXPECT_STREQ(policy->Attribute("class"), "Machine");
    // A policy without a key attribute is recorded as an empty string, so it makes the comparison
    // below fail rather than being skipped.
    keys.push_back(policy->Attribute("key") ? policy->Attribute("key") : "");
    // Value names are gathered both from the policy element itself and from each child of its
    // elements blocks, in document order.
    if (const char* value = policy->Attribute("valueName"))
      values.push_back(value);
    for (const TiXmlElement* elements = policy->FirstChildElement("elements"); elements;
         elements = elements->NextSiblingElement("elements"))
      for (const TiXmlElement* element = elements->FirstChildElement(); element;
           element = element->NextSiblingElement())
        if (const char* value = element->Attribute("valueName"))
          values.push_back(value);
  }
  const std::string key = WideToNarrow(std::wstring_view(kPolicyKey));
  // Exactly two policies, both under kPolicyKey, the key used outside the tests, whereas the other
  // tests read kTestPolicyKey.
  EXPECT_EQ(keys, (std::vector<std::string>{key, key}));
  // Order counts: the switch value first, then the server value.
  EXPECT_EQ(values,
            (std::vector<std::string>{WideToNarrow(std::wstring_view(kReportingEnabledValue)),
                                      WideToNarrow(std::wstring_view(kReportServerValue))}));
}

} // namespace
