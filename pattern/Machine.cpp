/*
 * Runs a compiled pattern program against a wide-character subject by backtracking. Match resets
 * the context's captures and memory slots and picks the case variant of Run, which steps through
 * program_.code with one explicit stack holding return addresses, saved positions, saved slot
 * values and capture bounds. A failing test pops the top entry and resumes at it as an instruction
 * index; the code found there then pops whatever data its own path pushed. The precomputed
 * shortcuts (prefix, suffix, unit classes, one-unit loops, straight runs) skip hopeless start
 * positions and speed up simple loops, and Capture reads the bounds the last run left.
 */
#include "pattern/PatternMatcher.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

namespace quillmark {

using pattern::Instruction;
using pattern::kNoClass;
using pattern::kPrefixShiftOther;
using pattern::kSetBitmapWords;
using pattern::LowerAscii;
using pattern::Opcode;
using pattern::StraightRun;
using pattern::Unit;
using pattern::UnitClass;
using pattern::UnitLoop;

namespace {

// A capture bound that the current attempt has not set.
constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
// The smallest stack a run begins with; push grows it on demand up to the context's stackLimit_.
constexpr std::size_t kInitialStack = 256;

// Keeps the vector's storage when the size already matches, so repeated matches with one context
// do not reallocate.
void Reset(std::vector<std::size_t>& values, std::size_t size, std::size_t value) {
  if (values.size() == size) {
    std::fill(values.begin(), values.end(), value);
  } else {
    values.assign(size, value);
  }
}

} // namespace

// A group past the program's captures, or one the successful path never closed, gives no span.
std::optional<CaptureSpan> MatchContext::Capture(std::size_t group) const {
  if (group >= CaptureCount()) {
    return std::nullopt;
  }
  const std::size_t start = captures_[2 * group];
  const std::size_t end = captures_[2 * group + 1];
  if (start == kUnset || end == kUnset) {
    return std::nullopt;
  }
  return CaptureSpan{start, end};
}

bool PatternMatcher::Match(const wchar_t* subject, MatchContext& context) const {
  context.matchStart_ = 0;
  context.matchEnd_ = 0;
  try {
    // Captures start unset and slots start at zero; this happens before the null and parse-error
    // checks, so a rejected call still leaves no stale spans.
    Reset(context.captures_, 2 * std::size_t{program_.captureCount}, kUnset);
    Reset(context.slots_, program_.slotCount, 0);
    if (context.stack_.size() < kInitialStack) {
      context.stack_.resize(kInitialStack);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (subject == nullptr || error_ != ParseError::NoError) {
    return false;
  }
  // The case setting becomes a template argument, so unitAt chooses lowering at compile time
  // rather than on every unit.
  return program_.caseSensitive ? Run<true>(subject, context) : Run<false>(subject, context);
}

// Case-insensitive programs are compared against the subject lowered unit by
// unit, which gives the same result as lowering a copy of it first.
template <bool CaseSensitive>
bool PatternMatcher::Run(const wchar_t* subject, MatchContext& context) const {
  const auto unitAt = [subject](std::size_t pos) {
    const std::uint32_t u = Unit(subject[pos]);
    return CaseSensitive ? u : LowerAscii(u);
  };
  const Instruction* const code = program_.code.data();
  const pattern::Shortcuts& shortcuts = program_.shortcuts;
  const std::vector<std::uint32_t>& prefix = shortcuts.prefix;
  const std::vector<std::uint32_t>& suffix = shortcuts.suffix;
  // Whether u lies in one of the (low, high) pairs of the set at `at`, which
  // end before `end`.
  const auto inPairs = [code](std::uint32_t at, std::uint32_t end, std::uint32_t u) {
    // Pairs follow the head and its bitmap words and run up to `end`; each pair is one inclusive
    // range.
    for (std::uint32_t pair = at + 1 + kSetBitmapWords; pair < end; pair += 2) {
      if (code[pair].operand <= u && u <= code[pair + 1].operand) {
        return true;
      }
    }
    return false;
  };
  // Whether the set at `at` takes the unit; never the terminator.
  const auto inSet = [&](std::uint32_t at, std::uint32_t u) {
    // Refusing the terminator means Set and NotSet never step past the end of the subject.
    if (u == 0) {
      return false;
    }
    const bool member = u < 32 * kSetBitmapWords
                            ? ((code[at + 1 + u / 32].operand >> (u % 32)) & 1) != 0
                            : inPairs(at, code[at].operand, u);
    // Units below the bitmap's reach use one bit; larger ones scan the ranges; a NotSet head
    // inverts the answer.
    return member == (code[at].op == Opcode::Set);
  };
  const auto classTakesWide = [&](const UnitClass& unitClass, std::uint32_t u) {
    switch (unitClass.op) {
    case Opcode::Symbol:
      return u == unitClass.operand;
    case Opcode::Any:
      return true;
    default:
      return inPairs(unitClass.at, unitClass.operand, u) == (unitClass.op == Opcode::Set);
    }
  };
  const UnitClass* const classes = shortcuts.classes.data();
  const std::array<bool, 128>* const asciiTakes = shortcuts.asciiTakes.data();
  const auto classTakes = [&](std::uint32_t unitClass, std::size_t pos) {
    const std::uint32_t u = unitAt(pos);
    // ASCII units use the precomputed table; wider units check the class itself.
    return u < 128 ? asciiTakes[unitClass][u] : classTakesWide(classes[unitClass], u);
  };
  // The length is measured only when the prefix or suffix needs it; elsewhere 0 means unknown.
  const std::size_t length =
      prefix.empty() && suffix.empty() ? 0 : std::char_traits<wchar_t>::length(subject);
  // A subject that does not end as every match must is rejected at once.
  if (!suffix.empty()) {
    if (length < suffix.size()) {
      return false;
    }
    for (std::size_t k = 0; k < suffix.size(); ++k) {
      if (unitAt(length - suffix.size() + k) != suffix[k]) {
        return false;
      }
    }
  }
  // Start positions without the literal prefix would fail on the first
  // instructions; the search for the next one skips them. Returns length
  // when there is none. A first unit that lowering cannot produce from
  // another unit is looked for as it is, with the library's search;
  // otherwise Horspool's method is used.
  const bool exactFirst = !prefix.empty() && (CaseSensitive || prefix[0] < 'a' || prefix[0] > 'z');
  const auto nextStart = [&](std::size_t from) {
    const std::size_t size = prefix.size();
    if (exactFirst) {
      const auto first = static_cast<wchar_t>(prefix[0]);
      while (from + size <= length) {
        const wchar_t* found =
            std::char_traits<wchar_t>::find(subject + from, length + 1 - size - from, first);
        if (found == nullptr) {
          break;
        }
        from = static_cast<std::size_t>(found - subject);
        std::size_t k = 1;
        while (k < size && unitAt(from + k) == prefix[k]) {
          ++k;
        }
        if (k == size) {
          return from;
        }
        ++from;
      }
      return length;
    }
    while (from + size <= length) {
      std::size_t k = size;
      while (k > 0 && unitAt(from + k - 1) == prefix[k - 1]) {
        --k;
      }
      if (k == 0) {
        return from;
      }
      // The shift depends on the unit under the window's last place; units beyond the table share
      // the kPrefixShiftOther entry.
      from += shortcuts.prefixShift[std::min(unitAt(from + size - 1), kPrefixShiftOther)];
    }
    return length;
  };
  // Where the code after a one-unit loop begins by testing one unit, the
  // loop stops only where that test passes: anywhere else it would fail at
  // once. Returns false when no position from `at` down to `lowest` will do.
  const auto settle = [&](const UnitLoop& loop, std::size_t lowest, std::size_t& at) {
    if (loop.followingClass == kNoClass) {
      return true;
    }
    // The position `lowest` is tested too, so a loop may settle with no unit taken.
    while (at > lowest && !classTakes(loop.followingClass, at)) {
      --at;
    }
    return classTakes(loop.followingClass, at);
  };

  std::size_t* const captures = context.captures_.data();
  std::size_t* const slots = context.slots_.data();
  std::vector<std::size_t>& stack = context.stack_;
  std::size_t top = 0;
  const auto push = [&](std::size_t value) {
    // top is raised before the write, so stack[0] is never used and index top must exist before
    // writing.
    if (++top == stack.size()) {
      const std::size_t wanted = 2 * top + 2;
      try {
        if (top >= context.stackLimit_) {
          return false;
        }
        // Doubling keeps growth amortised; the size is capped so top never passes stackLimit_, and
        // reaching it or failing to allocate ends the run with no match.
        stack.resize(wanted - 1 <= context.stackLimit_ ? wanted : context.stackLimit_ + 1);
      } catch (const std::exception&) {
        return false;
      }
    }
    stack[top] = value;
    return true;
  };
  // An empty stack yields 0, the index of the program's first instruction.
  const auto pop = [&]() -> std::size_t { return top == 0 ? 0 : stack[top--]; };
  const auto backtrack = [&]() { return static_cast<std::uint32_t>(pop()); };

  std::size_t start = 0;
  if (!prefix.empty()) {
    start = nextStart(0);
    if (start == length) {
      return false;
    }
  }
  std::size_t pos = start;
  std::uint32_t ip = 0;
  while (true) {
    const Instruction instruction = code[ip];
    const std::uint32_t operand = instruction.operand;
    switch (instruction.op) {
    case Opcode::Nop:
      ++ip;
      break;
    case Opcode::Symbol:
      if (unitAt(pos) == operand) {
        ++pos;
        ++ip;
      } else {
        ip = backtrack();
      }
      break;
    case Opcode::Any:
      if (subject[pos] != L'\0') {
        ++pos;
        ++ip;
      } else {
        ip = backtrack();
      }
      break;
    case Opcode::Set:
    case Opcode::NotSet:
      if (inSet(ip, unitAt(pos))) {
        ++pos;
        ip = operand;
      } else {
        ip = backtrack();
      }
      break;
    case Opcode::AtEnd:
      ip = subject[pos] == L'\0' ? ip + 1 : backtrack();
      break;
    case Opcode::Jump:
      ip = operand;
      break;
    case Opcode::Call:
      // Only the program's first instruction sits at index 0, so this records where the current
      // attempt began.
      if (ip == 0) {
        context.matchStart_ = pos;
      }
      if (!push(ip + 1)) {
        return false;
      }
      ip = operand;
      break;
    case Opcode::Return:
      ip = backtrack();
      break;
    case Opcode::PushPos:
      if (!push(pos)) {
        return false;
      }
      ++ip;
      break;
    case Opcode::PopPos:
      pos = pop();
      ++ip;
      break;
    case Opcode::PushMemory:
      // The slot's old value is kept so that backtracking out of a loop restores the start of the
      // enclosing iteration.
      if (!push(slots[operand])) {
        return false;
      }
      ++ip;
      break;
    case Opcode::PopMemory:
      slots[operand] = pop();
      ++ip;
      break;
    case Opcode::StorePos:
      slots[operand] = pos;
      ++ip;
      break;
    case Opcode::StoreStack:
      slots[operand] = top;
      ++ip;
      break;
    case Opcode::LoadPos:
      pos = slots[operand];
      ++ip;
      break;
    case Opcode::LoadStack:
      // Dropping everything pushed since StoreStack discards the choice points a look-ahead left
      // behind.
      top = slots[operand];
      ++ip;
      break;
    case Opcode::FailIfPosUnchanged:
      // An iteration that consumed nothing fails, which stops a loop from repeating forever on
      // empty matches.
      ip = pos == slots[operand] ? backtrack() : ip + 1;
      break;
    case Opcode::GroupStart:
      captures[2 * operand] = pos;
      ++ip;
      break;
    case Opcode::GroupEnd:
      captures[2 * operand + 1] = pos;
      ++ip;
      break;
    case Opcode::PushGroup:
      // The previous bounds are saved so that backtracking out of the capture restores them;
      // PopGroup takes them back in reverse order.
      if (!push(captures[2 * operand]) || !push(captures[2 * operand + 1])) {
        return false;
      }
      ++ip;
      break;
    case Opcode::PopGroup:
      captures[2 * operand + 1] = pop();
      captures[2 * operand] = pop();
      ++ip;
      break;
    case Opcode::BackRef: {
      const std::size_t from = captures[2 * operand];
      const std::size_t to = captures[2 * operand + 1];
      // An unset or inverted capture matches the empty text. In a case-insensitive run both sides
      // are lowered, so "Ab" repeats as "aB".
      const std::size_t size = from == kUnset || to == kUnset || to < from ? 0 : to - from;
      std::size_t i = 0;
      while (i < size && unitAt(pos + i) == unitAt(from + i)) {
        ++i;
      }
      if (i < size) {
        ip = backtrack();
      } else {
        pos += size;
        ++ip;
      }
      break;
    }
    case Opcode::RepeatUnit: {
      // Leaves (first position, last position, GiveBack) when it took any.
      const UnitLoop& loop = shortcuts.loops[code[operand].operand];
      const std::size_t from = pos;
      // The any-unit class takes everything up to the terminator, so the end is found directly
      // instead of testing unit by unit.
      if (classes[loop.unitClass].op == Opcode::Any) {
        pos = length != 0 ? length : pos + std::char_traits<wchar_t>::length(subject + pos);
      } else {
        while (classTakes(loop.unitClass, pos)) {
          ++pos;
        }
      }
      if (!settle(loop, from, pos)) {
        ip = backtrack();
        break;
      }
      // A loop that took nothing leaves no choice point, since there is nothing to give back.
      if (pos > from && (!push(from) || !push(pos) || !push(operand))) {
        return false;
      }
      ip = operand + 1;
      break;
    }
    case Opcode::GiveBack: {
      // Backtracked into: the entries left by RepeatUnit lie below.
      const std::size_t from = stack[top - 1];
      // Backtracking has just popped the GiveBack address; below it lie the last position and then
      // the loop's first position. Taking "aaa" from 0 pushes (0, 3); successive returns here try
      // 2, then 1, then 0, where the entries are dropped.
      pos = stack[top] - 1;
      if (!settle(shortcuts.loops[operand], from, pos)) {
        top -= 2;
        ip = backtrack();
        break;
      }
      if (pos > from) {
        stack[top] = pos;
        // The slot reused here held the address just popped, so no growth check is needed.
        stack[++top] = ip;
      } else {
        top -= 2;
      }
      ++ip;
      break;
    }
    case Opcode::Straight: {
      const StraightRun& run = shortcuts.straights[operand];
      std::uint32_t k = 0;
      // Each unit of the run has its own class, numbered on from firstClass; all must pass before
      // the run's count is consumed.
      while (k < run.count && classTakes(run.firstClass + k, pos + k)) {
        ++k;
      }
      if (k < run.count) {
        ip = backtrack();
      } else {
        pos += run.count;
        ip = run.next;
      }
      break;
    }
    // An anchored pattern lands here once every choice from the first start is exhausted.
    case Opcode::Fail:
      context.matchEnd_ = pos;
      return false;
    case Opcode::Advance:
      // Starts are tried one after another, using the prefix search when there is one; resetting
      // top below discards every choice point left by the failed attempt.
      if (subject[start] == L'\0' || subject[start + 1] == L'\0') {
        context.matchEnd_ = pos;
        return false;
      }
      start = prefix.empty() ? start + 1 : nextStart(start + 1);
      if (subject[start] == L'\0') {
        context.matchEnd_ = start;
        return false;
      }
      top = 0;
      pos = start;
      ip = 0;
      break;
    case Opcode::Accept:
      context.matchEnd_ = pos;
      return true;
    }
  }
}

} // namespace quillmark
