#include "producers/InstallProducer.h"
#include "ProducerTestSupport.h"

#include <optional>
#include <string>
#include <vector>

using namespace testing_files;

namespace {

constexpr wchar_t kInstallJob[] = L"20091106100000#Install.report";

class InstallProducerTest : public ProducerTest {
protected:
  int Read(const std::wstring& file, const wchar_t* section, const wchar_t* key) const {
    return static_cast<int>(GetPrivateProfileIntW(section, key, -1, file.c_str()));
  }
};

TEST_F(InstallProducerTest, QueuesTheProductsNotYetQueuedAndMarksThemInTheRecord) {
  struct Case {
    const char* name;
    std::optional<std::string> record; // none: no "RecordConfig.ini"
    bool pym;
    bool tal;
  };
  const Case cases[] = {
      {"only Tal due", "[TalInstall]\r\nsuccess=0\r\n[PymInstall]\r\nchoosed=0\r\n", false, true},
      {"only Pym due", "[TalInstall]\r\nsuccess=1\r\n[PymInstall]\r\nchoosed=1\r\nsuccess=0\r\n",
       true, false},
      {"both due", "[PymInstall]\r\nchoosed=1\r\n", true, true},
      {"no record", std::nullopt, false, true},
      {"nothing due", "[TalInstall]\r\nsuccess=1\r\n[PymInstall]\r\nchoosed=0\r\n", false, false},
      {"both queued before",
       "[TalInstall]\r\nsuccess=1\r\n[PymInstall]\r\nchoosed=1\r\nsuccess=1\r\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.record) {
      ASSERT_TRUE(WriteTextFile(RecordPath(), *c.record));
    }

    InstallProducer producer;
    EXPECT_EQ(producer.Produce(2), 0);

    if (!c.pym && !c.tal) {
      EXPECT_TRUE(JobNames().empty());
      EXPECT_EQ(ReadTextFile(RecordPath()), c.record);
      continue;
    }
    ASSERT_EQ(JobNames(), std::vector<std::wstring>{kInstallJob});
    const std::wstring job = jobs_ + kInstallJob;
    EXPECT_EQ(Read(job, L"Pym", L"Installed"), c.pym ? 1 : -1);
    EXPECT_EQ(Read(job, L"Tal", L"Installed"), c.tal ? 1 : -1);
    if (c.pym && c.tal) {
      const std::string text = ReadTextFile(job).value_or("");
      EXPECT_LT(text.find("[Pym]"), text.find("[Tal]")) << text;
    }
    EXPECT_EQ(Read(RecordPath(), L"PymInstall", L"success"), c.pym ? 1 : -1);
    EXPECT_EQ(Read(RecordPath(), L"TalInstall", L"success"), 1);
  }
}

TEST_F(InstallProducerTest, AnyFileNamedInstallInTheJobDirectorySuppressesIt) {
  const std::string record = "[TalInstall]\r\nsuccess=0\r\n[PymInstall]\r\nchoosed=1\r\n";
  for (const wchar_t* existing :
       {L"20091105080000#Uninstall.completed", L"20091105080000#Install.report",
        L"20091105080000#INSTALL.completed", L"preinstalled.txt"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(existing)));
    SetUp();
    ASSERT_TRUE(WriteTextFile(RecordPath(), record));
    Drop({existing});
    InstallProducer producer;
    EXPECT_EQ(producer.Produce(2), 0);
    EXPECT_EQ(JobNames(), std::vector<std::wstring>{existing});
    EXPECT_EQ(ReadTextFile(RecordPath()), record);
  }
}

TEST_F(InstallProducerTest, OtherPassesDoNothing) {
  InstallProducer producer;
  for (uint32_t pass : {0u, 1u, 3u, 4u, 62u})
    EXPECT_EQ(producer.Produce(pass), 1) << pass;
  EXPECT_TRUE(JobNames().empty());
  EXPECT_FALSE(FileExists(RecordPath()));
}

TEST_F(InstallProducerTest, JobFileThatCannotBeWrittenLeavesTheRecordAndTheProducer) {
  const std::string record = "[PymInstall]\r\nchoosed=1\r\n";
  ASSERT_TRUE(WriteTextFile(RecordPath(), record));
  ASSERT_TRUE(BlockJobDirectory());

  InstallProducer producer;
  EXPECT_EQ(producer.Produce(2), 1);
  EXPECT_EQ(ReadTextFile(RecordPath()), record);
}

} // namespace
