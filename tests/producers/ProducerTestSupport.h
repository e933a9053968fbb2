// A fresh job directory and module folder, a fixed clock and a fresh producer
// set for each producer test.
#pragma once

#include "component/ProcessState.h"
#include "producers/JobProducer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ProducerTest : public ::testing::Test {
protected:
  void SetUp() override {
    jobs_ = testing_files::FreshJobDirectory();
    module_ = ModuleDirectory();
    DeleteFileW(RecordPath().c_str());
    DeleteFileW(ScanResultPath().c_str());
    Process().producerPassNumber = 0;
    Process().jobProducer.reset();
  }

  void TearDown() override {
    Process().jobProducer.reset();
    // A test may block the job directory; the next one expects it back.
    testing_files::FreshJobDirectory();
  }

  std::wstring RecordPath() const { return module_ + L"RecordConfig.ini"; }
  std::wstring ScanResultPath() const { return module_ + L"ScanResult.xml"; }

  std::vector<std::wstring> JobNames() const { return testing_files::DirectoryNames(jobs_); }

  // Writes `names` into the job directory as empty files.
  void Drop(const std::vector<std::wstring>& names) {
    for (const std::wstring& name : names)
      ASSERT_TRUE(testing_files::WriteTextFile(jobs_ + name));
  }

  std::wstring jobs_;
  std::wstring module_;
  testing_files::FixedClock clock_{testing_files::LocalTime(2009, 11, 6, 10, 0, 0)};
};
