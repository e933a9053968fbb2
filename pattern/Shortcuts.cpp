#include "pattern/Shortcuts.h"

#include <algorithm>

namespace quillmark {

namespace pattern {
namespace {

bool IsOneUnit(Opcode op) {
  return op == Opcode::Symbol || op == Opcode::Any || op == Opcode::Set || op == Opcode::NotSet;
}

class ShortcutFinder {
public:
  explicit ShortcutFinder(Program& program) : code_(program.code), shortcuts_(program.shortcuts) {}

  void Find() {
    const std::vector<bool> entered = FindEntries();
    FindPrefix(entered);
    FindSuffix(entered);
    DescribeUnitLoops();
    FuseStraightRuns(entered);
  }

private:
  std::uint32_t Size() const { return static_cast<std::uint32_t>(code_.size()); }

  // Where a one-unit instruction hands on when it took its unit.
  std::uint32_t NextOf(std::uint32_t ip) const {
    const Instruction& instruction = code_[ip];
    return instruction.op == Opcode::Set || instruction.op == Opcode::NotSet ? instruction.operand
                                                                             : ip + 1;
  }

  // Marks the instructions that control reaches other than by falling
  // through from the instruction before: jump and call targets, the points
  // that backtracking resumes, and where a one-unit loop goes on.
  std::vector<bool> FindEntries() const {
    std::vector<bool> entered(code_.size() + 1, false);
    for (std::uint32_t ip = 0; ip < Size(); ++ip) {
      const Instruction& instruction = code_[ip];
      switch (instruction.op) {
      case Opcode::Jump:
        entered[instruction.operand] = true;
        break;
      case Opcode::Call:
        entered[instruction.operand] = true;
        entered[ip + 1] = true;
        break;
      case Opcode::RepeatUnit:
        entered[instruction.operand] = true;
        entered[instruction.operand + 1] = true;
        break;
      default:
        break;
      }
    }
    return entered;
  }

  // Gives every one-unit loop the class of its unit and, where the code
  // after it begins by testing one unit, the class of that test; GiveBack's
  // operand then names the description.
  void DescribeUnitLoops() {
    for (std::uint32_t ip = 2; ip < Size(); ++ip) {
      if (code_[ip].op != Opcode::RepeatUnit) {
        continue;
      }
      const std::uint32_t giveBack = code_[ip].operand;
      UnitLoop loop{AddClass(ip + 1), kNoClass};
      if (IsOneUnit(code_[giveBack + 1].op)) {
        loop.followingClass = AddClass(giveBack + 1);
      }
      code_[giveBack].operand = static_cast<std::uint32_t>(shortcuts_.loops.size());
      shortcuts_.loops.push_back(loop);
    }
  }

  // The Symbol instructions that an unanchored program begins with.
  void FindPrefix(const std::vector<bool>& entered) {
    if (code_[1].op != Opcode::Advance) {
      return;
    }
    auto& prefix = shortcuts_.prefix;
    for (std::uint32_t ip = 2; code_[ip].op == Opcode::Symbol && (ip == 2 || !entered[ip]); ++ip) {
      prefix.push_back(code_[ip].operand);
    }
    // Horspool's table: how far the search may move on when the window's
    // last unit is u (entry kPrefixShiftOther for all units beyond it).
    const auto length = static_cast<std::uint32_t>(prefix.size());
    shortcuts_.prefixShift.assign(kPrefixShiftOther + 1, length);
    for (std::uint32_t i = 0; i + 1 < length; ++i) {
      shortcuts_.prefixShift[std::min(prefix[i], kPrefixShiftOther)] =
          prefix[i] < kPrefixShiftOther ? length - 1 - i : 1;
    }
  }

  // The Symbol instructions before a final AtEnd that every path to Accept
  // goes through.
  void FindSuffix(const std::vector<bool>& entered) {
    const std::uint32_t accept = Size() - 1;
    if (code_[accept - 1].op != Opcode::AtEnd || entered[accept] || entered[accept - 1]) {
      return;
    }
    std::uint32_t first = accept - 1;
    while (first > 2 && !entered[first] && code_[first - 1].op == Opcode::Symbol) {
      --first;
    }
    for (std::uint32_t ip = first; ip + 1 < accept; ++ip) {
      shortcuts_.suffix.push_back(code_[ip].operand);
    }
  }

  // Records the test of the one-unit instruction at ip; returns its index.
  std::uint32_t AddClass(std::uint32_t ip) {
    const Instruction& instruction = code_[ip];
    std::array<bool, 128> takes{};
    for (std::uint32_t u = 1; u < takes.size(); ++u) {
      switch (instruction.op) {
      case Opcode::Symbol:
        takes[u] = u == instruction.operand;
        break;
      case Opcode::Any:
        takes[u] = true;
        break;
      default:
        takes[u] = (((code_[ip + 1 + u / 32].operand >> (u % 32)) & 1) != 0) ==
                   (instruction.op == Opcode::Set);
        break;
      }
    }
    shortcuts_.asciiTakes.push_back(takes);
    shortcuts_.classes.push_back({instruction.op, instruction.operand, ip});
    return static_cast<std::uint32_t>(shortcuts_.classes.size() - 1);
  }

  void DropLastClass() {
    shortcuts_.asciiTakes.pop_back();
    shortcuts_.classes.pop_back();
  }

  // Replaces the first of every run of two or more one-unit instructions,
  // entered only at its start, by a Straight instruction; the rest of the
  // run stays in place, unreached.
  void FuseStraightRuns(const std::vector<bool>& entered) {
    std::uint32_t ip = 2;
    while (ip < Size()) {
      if (!IsOneUnit(code_[ip].op)) {
        ++ip;
        continue;
      }
      const std::uint32_t start = ip;
      const auto firstClass = static_cast<std::uint32_t>(shortcuts_.classes.size());
      std::uint32_t count = 0;
      do {
        AddClass(ip);
        ++count;
        ip = NextOf(ip);
      } while (IsOneUnit(code_[ip].op) && !entered[ip]);
      if (count < 2) {
        DropLastClass();
        continue;
      }
      code_[start] = {Opcode::Straight, static_cast<std::uint32_t>(shortcuts_.straights.size())};
      shortcuts_.straights.push_back({firstClass, count, ip});
    }
  }

  std::vector<Instruction>& code_;
  Shortcuts& shortcuts_;
};

} // namespace

void FindShortcuts(Program& program) {
  ShortcutFinder(program).Find();
}

} // namespace pattern

} // namespace quillmark
