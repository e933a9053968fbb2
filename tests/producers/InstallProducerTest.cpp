#include "producers/InstallProducer.h"
#include "ProducerTestSupport.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

using namespace quillmark;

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
    EXPECT_EQ(producer.Produce(2, Context()), ProducerResult::Finished);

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

std::string ByteOrderMark(const std::string& text) {
  for (const char* mark : {"\xFF\xFE", "\xEF\xBB\xBF"}) {
    if (text.starts_with(mark))
      return mark;
  }
  return {};
}

TEST_F(InstallProducerTest, RecordOfAnyContentIsReadWhereItCanBeAndKeepsWhatItHolds) {
  // What the product keeps in its record besides the flags.
  const std::string others = "; written by the installer\r\n"
                             "[InstallInfomation]\r\nProducer=Quillsoft\r\nMain=2.1.0\r\n"
                             "[Paths]\r\nData=C:\\Data\\Quill\r\n";
  const std::string pymChosen = others + "[PymInstall]\r\nchoosed=1\r\n";
  const std::string filler = [] {
    std::string lines = "[Filler]\r\n";
    while (lines.size() < (20 << 20))
      lines += "Key" + std::to_string(lines.size()) + "=a value of some length\r\n";
    return lines;
  }();
  struct Case {
    const char* name;
    std::string record;
    bool pym;
    // Values the record holds that must read the same afterwards; none when
    // it cannot be read as text at all.
    std::vector<std::array<const wchar_t*, 3>> kept;
  };
  const std::vector<std::array<const wchar_t*, 3>> otherValues = {
      {L"InstallInfomation", L"Producer", L"Quillsoft"},
      {L"InstallInfomation", L"Main", L"2.1.0"},
      {L"Paths", L"Data", L"C:\\Data\\Quill"},
      {L"PymInstall", L"choosed", L"1"}};
  const Case cases[] = {
      {"ANSI", pymChosen, true, otherValues},
      {"UTF-16 with byte-order mark", "\xFF\xFE" + Utf16Bytes(pymChosen), true, otherValues},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + pymChosen, true, otherValues},
      {"20 MB before the flags",
       filler + pymChosen,
       true,
       {{L"Filler", L"Key10", L"a value of some length"},
        {L"InstallInfomation", L"Main", L"2.1.0"},
        {L"PymInstall", L"choosed", L"1"}}},
      // Unreadable records hold no flags: Tal is due, Pym is not chosen.
      {"UTF-16 without byte-order mark", Utf16Bytes(pymChosen), false, {}},
      {"empty", "", false, {}},
      {"garbage", GarbageBytes(4096), false, {}},
      {"20 MB of garbage", GarbageBytes(20 << 20), false, {}},
      {"cut in the section name",
       others + "[PymIns",
       false,
       {otherValues.begin(), otherValues.end() - 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_TRUE(WriteTextFile(RecordPath(), c.record));

    InstallProducer producer;
    EXPECT_EQ(producer.Produce(2, Context()), ProducerResult::Finished);

    ASSERT_EQ(JobNames(), std::vector<std::wstring>{kInstallJob});
    const std::wstring job = jobs_ + kInstallJob;
    EXPECT_EQ(Read(job, L"Pym", L"Installed"), c.pym ? 1 : -1);
    EXPECT_EQ(Read(job, L"Tal", L"Installed"), 1);
    EXPECT_EQ(Read(RecordPath(), L"PymInstall", L"success"), c.pym ? 1 : -1);
    EXPECT_EQ(Read(RecordPath(), L"TalInstall", L"success"), 1);
    for (const auto& [section, key, value] : c.kept) {
      wchar_t text[64] = {};
      GetPrivateProfileStringW(section, key, L"(missing)", text, 64, RecordPath().c_str());
      EXPECT_EQ(std::wstring(text), value) << testing::PrintToString(std::wstring(key));
    }
    if (c.kept.empty())
      continue;
    const std::string after = ReadTextFile(RecordPath()).value_or("");
    EXPECT_GE(after.size(), c.record.size()) << "the record lost some of its content";
    EXPECT_EQ(ByteOrderMark(after), ByteOrderMark(c.record)) << "the record changed its encoding";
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
    EXPECT_EQ(producer.Produce(2, Context()), ProducerResult::Finished);
    EXPECT_EQ(JobNames(), std::vector<std::wstring>{existing});
    EXPECT_EQ(ReadTextFile(RecordPath()), record);
  }
}

TEST_F(InstallProducerTest, OtherPassesDoNothing) {
  InstallProducer producer;
  for (uint32_t pass : {0u, 1u, 3u, 4u, 62u})
    EXPECT_EQ(producer.Produce(pass, Context()), ProducerResult::Keep) << pass;
  EXPECT_TRUE(JobNames().empty());
  EXPECT_FALSE(FileExists(RecordPath()));
}

TEST_F(InstallProducerTest, JobFileThatCannotBeWrittenLeavesTheRecordAndTheProducer) {
  const std::string record = "[PymInstall]\r\nchoosed=1\r\n";
  ASSERT_TRUE(WriteTextFile(RecordPath(), record));
  ASSERT_TRUE(BlockJobDirectory());

  InstallProducer producer;
  EXPECT_EQ(producer.Produce(2, Context()), ProducerResult::Keep);
  EXPECT_EQ(ReadTextFile(RecordPath()), record);
}

// Installed so deep that the record or the Install job's draft is out of
// reach of the profile functions: read there, every flag would look unset.
// No job and no mark, as for any job file that cannot be written.
TEST_F(InstallProducerTest, RecordOrDraftTooLongForTheProfileFunctionsQueuesNothing) {
  const std::string record = "[PymInstall]\r\nchoosed=1\r\n";
  const struct {
    const char* name;
    size_t moduleLength;
  } cases[] = {
      {"the record fits, the draft does not", MAX_PATH - 40},
      {"neither fits", MAX_PATH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring module = FreshFolder(L"deep host");
    module += std::wstring(c.moduleLength - module.size() - 1, L'h') + L"\\";
    const JobStore store(module + L"ReportJobs\\", clock_);
    const ProducerContext context{store, module, clock_, NeverCancelled(), machineUuid_, retries_};
    ASSERT_TRUE(store.MakeDirectory().ok());
    const std::wstring recordPath = L"\\\\?\\" + module + L"RecordConfig.ini";
    ASSERT_TRUE(WriteTextFile(recordPath, record));

    InstallProducer producer;
    EXPECT_EQ(producer.Produce(2, context), ProducerResult::Keep);
    EXPECT_TRUE(DirectoryNames(store.Directory()).empty());
    EXPECT_EQ(ReadTextFile(recordPath), record);
  }
}

} // namespace
