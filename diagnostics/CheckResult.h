// One finding of an installation check, as `qmtool doctor` prints it. The
// checks call the component's own functions, so a check and the component
// cannot come to disagree.
#pragma once

#include <string>
#include <utility>

namespace quillmark {

enum class CheckLevel { Ok, Warn, Fail };

struct CheckResult {
  std::wstring name; // what was checked: "job directory", "report server", ...
  CheckLevel level = CheckLevel::Ok;
  std::wstring found;  // what the check found, in one line
  std::wstring advice; // for warn and fail: what to do about it
};

inline CheckResult CheckOk(std::wstring name, std::wstring found) {
  return {std::move(name), CheckLevel::Ok, std::move(found), {}};
}

inline CheckResult CheckWarn(std::wstring name, std::wstring found, std::wstring advice) {
  return {std::move(name), CheckLevel::Warn, std::move(found), std::move(advice)};
}

inline CheckResult CheckFail(std::wstring name, std::wstring found, std::wstring advice) {
  return {std::move(name), CheckLevel::Fail, std::move(found), std::move(advice)};
}

} // namespace quillmark
