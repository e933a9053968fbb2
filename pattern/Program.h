#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace quillmark {

// The compiled form of a pattern, shared by the compiler, the shortcut
// analysis and the machine that runs it.
namespace pattern {

enum class Opcode : std::uint32_t {
  Nop,
  Symbol,
  AtEnd,
  Any,
  Set,
  NotSet,
  Jump,
  Call,
  Return,
  PushPos,
  PopPos,
  PushMemory,
  PopMemory,
  StorePos,
  StoreStack,
  LoadPos,
  LoadStack,
  FailIfPosUnchanged,
  GroupStart,
  GroupEnd,
  PushGroup,
  PopGroup,
  BackRef,
  Fail,
  Advance,
  Accept,
  RepeatUnit,
  GiveBack,
  Straight,
};

struct Instruction {
  Opcode op;
  std::uint32_t operand;
};

// A set is followed by a bitmap of its members below 128, then by its
// (low, high) pairs; its operand is the index just past them.
inline constexpr std::uint32_t kSetBitmapWords = 4;
inline constexpr std::uint32_t kPrefixShiftOther = 128;
inline constexpr std::uint32_t kNoClass = static_cast<std::uint32_t>(-1);

// A one-unit instruction (Symbol, Any, Set, NotSet) as kept for testing
// units from 128 on; those below are looked up in a table.
struct UnitClass {
  Opcode op;
  std::uint32_t operand;
  std::uint32_t at;
};

// Consecutive one-unit instructions that a Straight instruction tests in
// one step.
struct StraightRun {
  std::uint32_t firstClass;
  std::uint32_t count;
  std::uint32_t next;
};

// A greedy loop over one unit (RepeatUnit ... GiveBack): the class of its
// unit and of the unit test that the code after it begins with, if any.
struct UnitLoop {
  std::uint32_t unitClass;
  std::uint32_t followingClass;
};

// What the machine may use to skip work; derived from the program and never
// changing a result.
struct Shortcuts {
  // Units that every match of an unanchored program starts with, and
  // Horspool's shift table for finding them.
  std::vector<std::uint32_t> prefix;
  std::vector<std::uint32_t> prefixShift;
  // Units that every match ends the subject with.
  std::vector<std::uint32_t> suffix;
  // For every one-unit test: which units below 128 it takes, and how to
  // test the others.
  std::vector<std::array<bool, 128>> asciiTakes;
  std::vector<UnitClass> classes;
  std::vector<StraightRun> straights;
  std::vector<UnitLoop> loops;
};

struct Program {
  std::vector<Instruction> code;
  std::uint32_t captureCount = 0;
  std::uint32_t slotCount = 0;
  bool caseSensitive = true;
  Shortcuts shortcuts;
};

inline std::uint32_t Unit(wchar_t c) {
  return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
}

inline std::uint32_t LowerAscii(std::uint32_t u) {
  return u + (static_cast<std::uint32_t>(u - 'A' < 26) << 5);
}

} // namespace pattern

} // namespace quillmark
