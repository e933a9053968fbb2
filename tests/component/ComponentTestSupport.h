// The seams a component test hands to reporters and passes: a clock it sets,
// the report server on loopback and, where it wants, its own pass steps.
#pragma once

#include "component/Environment.h"
#include "component/ProcessState.h"
#include "jobs/JobFile.h"
#include "support/TestFiles.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace testing_files {

// An environment on `clock`; reports go to `port` on loopback (by default the
// discard port, where nothing listens).
inline std::shared_ptr<quillmark::Environment>
TestEnvironment(std::shared_ptr<const quillmark::Clock> clock, unsigned short port = 9) {
  auto environment = std::make_shared<quillmark::Environment>();
  environment->clock = std::move(clock);
  environment->reportServer = {L"127.0.0.1", port};
  environment->settingsKeys = {HKEY_CURRENT_USER, kTestPolicyKey, kTestSettingKey};
  return environment;
}

// The same on the system clock.
inline std::shared_ptr<quillmark::Environment> TestEnvironment(unsigned short port = 9) {
  return TestEnvironment(std::shared_ptr<const quillmark::Clock>(
                             std::shared_ptr<const quillmark::Clock>(), &quillmark::SystemClock()),
                         port);
}

// A process state of the test's own, as a freshly loaded module has, with its
// directories fixed.
inline std::shared_ptr<quillmark::ProcessState> FreshProcess() {
  auto process = std::make_shared<quillmark::ProcessState>();
  quillmark::EnsureDirectories(*process);
  return process;
}

// An environment whose passes run `producerPass` and `dispatch` in place of
// the component's own steps; an empty one keeps the component's.
inline std::shared_ptr<quillmark::Environment>
WithPassSteps(std::function<void()> producerPass,
              std::function<void(quillmark::ReporterState&)> dispatch, unsigned short port = 9) {
  auto environment = TestEnvironment(port);
  environment->producerPass = std::move(producerPass);
  environment->dispatch = std::move(dispatch);
  return environment;
}

// A new pending file of its own for a job a test makes: the worker runs only
// jobs whose file is still there, and each job file waits on its own.
inline quillmark::JobFile NewPendingFile() {
  static const std::wstring folder = FreshFolder(L"test jobs");
  static std::atomic<int> made{0};
  const std::wstring name = std::to_wstring(++made) + L"#Test.report";
  WriteTextFile(folder + name);
  return quillmark::JobFile(folder, name, quillmark::SystemClock());
}

// Waits up to `limit` for `condition` to hold.
template <typename Condition>
bool Eventually(std::chrono::milliseconds limit, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    Sleep(20);
  }
  return true;
}

} // namespace testing_files
