#include "tools/qmtool/JobsCommand.h"

#include "jobs/JobFactory.h"
#include "support/TestFiles.h"
#include "tests/tools/CommandRunner.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quillmark;

using namespace testing_files;

namespace {

// The tool's command on the test's clock, which names unstamped files.
const FixedClock kClock(LocalTime(2009, 3, 15, 12, 15, 0));

CommandResult RunJobs(const std::vector<std::wstring>& args) {
  std::wostringstream out;
  std::wostringstream err;
  const int status = RunJobsCommand(args, out, err, kClock);
  return {status, out.str(), err.str()};
}

std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::wistringstream stream(text);
  for (std::wstring line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::wstring> Words(const std::wstring& line) {
  std::vector<std::wstring> words;
  std::wistringstream stream(line);
  for (std::wstring word; stream >> word;)
    words.push_back(word);
  return words;
}

class JobsCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    module_ = FreshFolder(L"module");
    jobs_ = module_ + L"ReportJobs\\";
    ASSERT_TRUE(CreateDirectoryW(jobs_.c_str(), nullptr));
  }
  std::wstring module_;
  std::wstring jobs_;
};

TEST_F(JobsCommandTest, ListsPendingJobsInDispatchOrderThenCompletedFilesAndChangesNothing) {
  for (const wchar_t* name :
       {L"20090315120000#Alive.report", L"Scan.report", L"20090314093000#alive.report",
        L"20090301000000#Install.report", L"20090314093000#Alive.completed",
        L"20090313093000#Scan.completed", L"userProfileSave", L"20090315120000#Alive.txt"})
    ASSERT_TRUE(WriteTextFile(jobs_ + name));
  ASSERT_TRUE(CreateDirectoryW((jobs_ + L"d.report").c_str(), nullptr));
  const std::vector<std::wstring> before = DirectoryNames(jobs_);

  const CommandResult result = RunJobs({module_});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(DirectoryNames(jobs_), before);

  const std::vector<std::wstring> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 9u) << result.out;
  EXPECT_EQ(lines[0], L"Job directory: " + jobs_);
  EXPECT_EQ(lines[1], L"Pending jobs, in the order a dispatch runs them: 4");
  const struct {
    const wchar_t* timeValue;
    const wchar_t* kind;
    const wchar_t* file;
  } pending[] = {
      {L"20090315121500", L"Scan", L"Scan.report"},
      {L"20090315120000", L"Alive", L"20090315120000#Alive.report"},
      {L"20090314093000", L"alive", L"20090314093000#alive.report"},
      {nullptr, L"Install", L"20090301000000#Install.report"},
  };
  // Install jobs take the time value of their own class's rule.
  const std::wstring installTime = std::to_wstring(
      CreateJob(L"Install", JobFile(L"C:\\", L"20090301000000#Install.report", kClock))
          ->timeValue());
  for (size_t i = 0; i < std::size(pending); ++i) {
    const auto& p = pending[i];
    SCOPED_TRACE(lines[2 + i]);
    const std::vector<std::wstring> words = Words(lines[2 + i]);
    ASSERT_GE(words.size(), 7u);
    EXPECT_EQ(words[0], std::to_wstring(i + 1));
    EXPECT_EQ(words[1], p.timeValue ? p.timeValue : installTime);
    EXPECT_EQ(words[2], p.kind);
    EXPECT_EQ(words[5], CreateJob(p.kind)->GetKindName());
    EXPECT_EQ(words[6], p.file);
  }
  EXPECT_NE(lines[2].find(L"renames it 20090315121500#Scan.report"), std::wstring::npos);
  EXPECT_EQ(lines[6], L"Completed files: 2");
  EXPECT_EQ(Words(lines[7]), std::vector<std::wstring>{L"20090313093000#Scan.completed"});
  EXPECT_EQ(Words(lines[8]), std::vector<std::wstring>{L"20090314093000#Alive.completed"});
}

TEST_F(JobsCommandTest, ModuleFolderWithOrWithoutBackslashAndAnEmptyJobDirectory) {
  const std::wstring expected =
      L"Job directory: " + jobs_ +
      L"\nPending jobs, in the order a dispatch runs them: 0\nCompleted files: 0\n";
  for (const std::wstring& folder : {module_, module_.substr(0, module_.size() - 1)}) {
    const CommandResult result = RunJobs({folder});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
  }
}

TEST_F(JobsCommandTest, BadCommandLineOrMissingJobDirectoryIsAnError) {
  const struct {
    std::vector<std::wstring> args;
    int status;
    const wchar_t* says;
  } cases[] = {
      {{}, 2, L"usage: qmtool jobs"},
      {{L""}, 2, L"usage: qmtool jobs"},
      {{module_, module_}, 2, L"usage: qmtool jobs"},
      // The system's reason, in words.
      {{module_ + L"missing"}, 1, L"ERROR_PATH_NOT_FOUND"},
  };
  for (const auto& c : cases) {
    const CommandResult result = RunJobs(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find(c.says), std::wstring::npos) << result.err;
  }
}

} // namespace
