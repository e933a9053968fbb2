#include "pattern/PatternMatcher.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
constexpr std::size_t kInitialStack = 256;
// Bounds that keep a hostile pattern from exhausting memory or the thread's
// stack; the system's own patterns stay far below both.
constexpr std::size_t kMaxInstructions = std::size_t{1} << 16;
constexpr int kMaxNesting = 200;
// A set is followed by a bitmap of its members below 128, then by its
// (low, high) pairs.
constexpr std::uint32_t kSetBitmapWords = 4;
constexpr std::uint32_t kPrefixShiftOther = 128;
constexpr std::uint32_t kNoClass = static_cast<std::uint32_t>(-1);

std::uint32_t Unit(wchar_t c) {
  return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
}

std::uint32_t LowerAscii(std::uint32_t u) {
  return u + (static_cast<std::uint32_t>(u - 'A' < 26) << 5);
}

bool EndsSequence(wchar_t c) {
  return c == L'\0' || c == L')' || c == L']' || c == L'}';
}

struct Abbreviation {
  wchar_t letter;
  std::wstring_view expansion;
};

constexpr Abbreviation kAbbreviations[] = {
    {L'a', L"([a-zA-Z0-9])"},
    {L'b', L"([ \\t])"},
    {L'c', L"([a-zA-Z])"},
    {L'd', L"([0-9])"},
    {L'h', L"([0-9a-fA-F])"},
    {L'n', L"(\r|(\r?\n))"},
    {L'q', L"(\"[^\"]*\")|('[^']*')"},
    {L'w', L"([a-zA-Z]+)"},
    {L'z', L"([0-9]+)"},
};

void Reset(std::vector<std::size_t>& values, std::size_t size, std::size_t value) {
  if (values.size() == size) {
    std::fill(values.begin(), values.end(), value);
  } else {
    values.assign(size, value);
  }
}

const Abbreviation* FindAbbreviation(wchar_t letter) {
  for (const auto& entry : kAbbreviations) {
    if (entry.letter == letter) {
      return &entry;
    }
  }
  return nullptr;
}

} // namespace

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

// Turns pattern text into the program of a PatternMatcher. Each item's code
// is self-contained: its jump targets lie inside it or just after it, so a
// finished block can be moved or copied by shifting those targets.
class PatternCompiler {
public:
  explicit PatternCompiler(PatternMatcher& matcher)
      : program_(matcher.program_), shortcuts_(matcher.shortcuts_),
        captures_(matcher.captureCount_), slots_(matcher.slotCount_) {}

  ParseError Compile(std::wstring_view pattern) {
    Source src{pattern};
    Emit(Opcode::Call);
    if (src.Peek() == L'^') {
      ++src.pos;
      Emit(Opcode::Fail);
    } else {
      Emit(Opcode::Advance);
    }
    CompileSequence(src); // an unmatched closer ends the pattern
    if (Failed()) {
      return error_;
    }
    program_[0].operand = 2;
    Emit(Opcode::Accept);
    if (!Failed()) {
      FindShortcuts();
    }
    return error_;
  }

private:
  using Opcode = PatternMatcher::Opcode;
  using Instruction = PatternMatcher::Instruction;
  using Block = std::vector<Instruction>;

  struct Source {
    std::wstring_view text;
    std::size_t pos = 0;
    wchar_t Peek() const { return pos < text.size() ? text[pos] : L'\0'; }
    bool AtLast() const { return pos + 1 == text.size(); }
  };

  struct Sequence {
    std::size_t items = 0;
    bool allPossiblyEmpty = true;
  };

  // Bounds the recursion of nested atoms.
  class NestingGuard {
  public:
    explicit NestingGuard(PatternCompiler& compiler) : compiler_(compiler) {
      if (++compiler_.depth_ > kMaxNesting) {
        compiler_.Fail(ParseError::OutOfMemory);
      }
    }
    ~NestingGuard() { --compiler_.depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

  private:
    PatternCompiler& compiler_;
  };

  static bool HasTarget(Opcode op) {
    return op == Opcode::Jump || op == Opcode::Call || op == Opcode::Set || op == Opcode::NotSet ||
           op == Opcode::RepeatUnit;
  }

  bool Failed() const { return error_ != ParseError::NoError; }

  static bool IsOneUnit(Opcode op) {
    return op == Opcode::Symbol || op == Opcode::Any || op == Opcode::Set || op == Opcode::NotSet;
  }

  // Where a one-unit instruction hands on when it took its unit.
  std::uint32_t NextOf(std::uint32_t ip) const {
    const Instruction& instruction = program_[ip];
    return instruction.op == Opcode::Set || instruction.op == Opcode::NotSet ? instruction.operand
                                                                             : ip + 1;
  }

  // Marks the instructions that control reaches other than by falling
  // through from the instruction before: jump and call targets, the points
  // that backtracking resumes, and where a one-unit loop goes on.
  std::vector<bool> FindEntries() const {
    std::vector<bool> entered(program_.size() + 1, false);
    for (std::uint32_t ip = 0; ip < Here(); ++ip) {
      const Instruction& instruction = program_[ip];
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

  void FindShortcuts() {
    const std::vector<bool> entered = FindEntries();
    FindPrefix(entered);
    FindSuffix(entered);
    DescribeUnitLoops();
    FuseStraightRuns(entered);
  }

  // Gives every one-unit loop the class of its unit and, where the code
  // after it begins by testing one unit, the class of that test; GiveBack's
  // operand then names the description.
  void DescribeUnitLoops() {
    for (std::uint32_t ip = 2; ip < Here(); ++ip) {
      if (program_[ip].op != Opcode::RepeatUnit) {
        continue;
      }
      const std::uint32_t giveBack = program_[ip].operand;
      PatternMatcher::UnitLoop loop{AddClass(ip + 1), kNoClass};
      if (IsOneUnit(program_[giveBack + 1].op)) {
        loop.followingClass = AddClass(giveBack + 1);
      }
      program_[giveBack].operand = static_cast<std::uint32_t>(shortcuts_.loops.size());
      shortcuts_.loops.push_back(loop);
    }
  }

  // The Symbol instructions that an unanchored program begins with.
  void FindPrefix(const std::vector<bool>& entered) {
    if (program_[1].op != Opcode::Advance) {
      return;
    }
    auto& prefix = shortcuts_.prefix;
    for (std::uint32_t ip = 2; program_[ip].op == Opcode::Symbol && (ip == 2 || !entered[ip]);
         ++ip) {
      prefix.push_back(program_[ip].operand);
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
    const std::uint32_t accept = Here() - 1;
    if (program_[accept - 1].op != Opcode::AtEnd || entered[accept] || entered[accept - 1]) {
      return;
    }
    std::uint32_t first = accept - 1;
    while (first > 2 && !entered[first] && program_[first - 1].op == Opcode::Symbol) {
      --first;
    }
    for (std::uint32_t ip = first; ip + 1 < accept; ++ip) {
      shortcuts_.suffix.push_back(program_[ip].operand);
    }
  }

  // Records the test of the one-unit instruction at ip; returns its index.
  std::uint32_t AddClass(std::uint32_t ip) {
    const Instruction& instruction = program_[ip];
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
        takes[u] = (((program_[ip + 1 + u / 32].operand >> (u % 32)) & 1) != 0) ==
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
    while (ip < Here()) {
      if (!IsOneUnit(program_[ip].op)) {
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
      } while (IsOneUnit(program_[ip].op) && !entered[ip]);
      if (count < 2) {
        DropLastClass();
        continue;
      }
      program_[start] = {Opcode::Straight, static_cast<std::uint32_t>(shortcuts_.straights.size())};
      shortcuts_.straights.push_back({firstClass, count, ip});
    }
  }

  void Fail(ParseError error) {
    if (!Failed()) {
      error_ = error;
    }
  }

  std::uint32_t Here() const { return static_cast<std::uint32_t>(program_.size()); }

  std::uint32_t Emit(Opcode op, std::uint32_t operand = 0) {
    const std::uint32_t index = Here();
    program_.push_back({op, operand});
    if (program_.size() > kMaxInstructions) {
      Fail(ParseError::OutOfMemory);
    }
    return index;
  }

  // Removes the code from `start` on and returns it with targets based at 0.
  Block TakeFrom(std::uint32_t start) {
    Block block(program_.begin() + start, program_.end());
    program_.resize(start);
    for (auto& instruction : block) {
      if (HasTarget(instruction.op)) {
        instruction.operand -= start;
      }
    }
    return block;
  }

  void Append(const Block& block) {
    const std::uint32_t base = Here();
    for (auto instruction : block) {
      if (HasTarget(instruction.op)) {
        instruction.operand += base;
      }
      Emit(instruction.op, instruction.operand);
    }
  }

  std::uint32_t NewSlot() { return slots_++; }

  Sequence CompileSequence(Source& src) {
    Sequence sequence;
    while (!Failed() && !EndsSequence(src.Peek())) {
      const bool possiblyEmpty = CompileTerm(src);
      ++sequence.items;
      sequence.allPossiblyEmpty = sequence.allPossiblyEmpty && possiblyEmpty;
    }
    return sequence;
  }

  // A '|' joins the single item on its left with the term on its right. A
  // chain a|b|c is laid out one alternative after the other; every
  // alternative but the last ends with a jump past the whole chain.
  bool CompileTerm(Source& src) {
    std::vector<std::uint32_t> exits;
    bool possiblyEmpty = false;
    while (true) {
      const std::uint32_t start = Here();
      const bool itemEmpty = CompileItem(src);
      if (Failed()) {
        return false;
      }
      possiblyEmpty = possiblyEmpty || itemEmpty;
      if (src.Peek() != L'|') {
        break;
      }
      ++src.pos;
      if (EndsSequence(src.Peek())) {
        // Nothing to the right: the term, its left side included, matches
        // the empty text.
        program_.resize(start);
        possiblyEmpty = true;
        break;
      }
      const Block left = TakeFrom(start);
      Emit(Opcode::PushPos);
      Emit(Opcode::Call, start + 4);
      Emit(Opcode::PopPos);
      const std::uint32_t toRight = Emit(Opcode::Jump);
      Append(left);
      exits.push_back(Emit(Opcode::Jump));
      program_[toRight].operand = Here();
    }
    for (const std::uint32_t exit : exits) {
      program_[exit].operand = Here();
    }
    return possiblyEmpty;
  }

  bool CompileItem(Source& src) {
    const std::uint32_t start = Here();
    const bool atomEmpty = CompileAtom(src);
    const wchar_t quantifier = src.Peek();
    if (Failed() || (quantifier != L'*' && quantifier != L'+' && quantifier != L'?')) {
      return atomEmpty;
    }
    ++src.pos;
    const bool lazy = src.Peek() == L'?';
    if (lazy) {
      ++src.pos;
    }
    if (quantifier != L'?' && atomEmpty) {
      Fail(ParseError::EmptyRepeat);
      return true;
    }
    const Block body = TakeFrom(start);
    if (quantifier == L'+') {
      Append(body);
    }
    if (!lazy) {
      if (quantifier != L'?' && IsSingleUnit(body)) {
        EmitRepeatUnit(body);
      } else {
        EmitGreedy(body, quantifier != L'?');
      }
      return quantifier != L'+';
    }
    if (quantifier == L'?') {
      EmitLazyOption(body);
    } else {
      EmitLazyLoop(body);
    }
    return true;
  }

  // True for code that consumes exactly one unit and makes no choices.
  static bool IsSingleUnit(const Block& body) {
    if (body.empty()) {
      return false;
    }
    const Opcode op = body[0].op;
    if (op == Opcode::Symbol || op == Opcode::Any) {
      return body.size() == 1;
    }
    return (op == Opcode::Set || op == Opcode::NotSet) && body[0].operand == body.size();
  }

  // A greedy loop over one unit: RepeatUnit takes every unit it can at once
  // and leaves one choice point; GiveBack, reached only by backtracking,
  // returns one unit at a time. This gives the same order of attempts as
  // the general loop with a fraction of the work.
  void EmitRepeatUnit(const Block& body) {
    const std::uint32_t top = Here();
    Emit(Opcode::RepeatUnit, top + 1 + static_cast<std::uint32_t>(body.size()));
    Append(body);
    Emit(Opcode::GiveBack);
  }

  // The slot holds where the current iteration began. It is saved on entry
  // and restored when the loop is backtracked through, so an earlier
  // iteration resumed by backtracking still sees its own start.
  void EmitGreedy(const Block& body, bool repeat) {
    const std::uint32_t slot = NewSlot();
    const std::uint32_t top = Here();
    Emit(Opcode::PushMemory, slot);
    Emit(Opcode::StorePos, slot);
    Emit(Opcode::PushPos);
    Emit(Opcode::Call, top + 7);
    Emit(Opcode::PopPos);
    Emit(Opcode::PopMemory, slot);
    const std::uint32_t exit = Emit(Opcode::Jump);
    Append(body);
    Emit(Opcode::FailIfPosUnchanged, slot);
    if (repeat) {
      Emit(Opcode::Jump, top);
    }
    program_[exit].operand = Here();
  }

  // Tries what follows first; each retry goes back to the position where
  // that attempt began and adds one iteration, which must consume something.
  void EmitLazyLoop(const Block& body) {
    const std::uint32_t slot = NewSlot();
    const std::uint32_t top = Here();
    Emit(Opcode::PushPos);
    const std::uint32_t toRest = Emit(Opcode::Call);
    Emit(Opcode::PopPos);
    Emit(Opcode::PushMemory, slot);
    Emit(Opcode::StorePos, slot);
    Emit(Opcode::Call, top + 8);
    Emit(Opcode::PopMemory, slot);
    Emit(Opcode::Return);
    Append(body);
    Emit(Opcode::FailIfPosUnchanged, slot);
    Emit(Opcode::Jump, top);
    program_[toRest].operand = Here();
  }

  void EmitLazyOption(const Block& body) {
    Emit(Opcode::PushPos);
    const std::uint32_t toRest = Emit(Opcode::Call);
    Emit(Opcode::PopPos);
    Append(body);
    program_[toRest].operand = Here();
  }

  // Returns whether the atom may match the empty text.
  bool CompileAtom(Source& src) {
    const NestingGuard guard(*this);
    if (Failed()) {
      return false;
    }
    const wchar_t c = src.Peek();
    switch (c) {
    case L'{':
      return CompileCapture(src);
    case L'(':
      return CompileGroup(src);
    case L'[':
      CompileSet(src);
      return false;
    case L'\\':
      return CompileEscape(src);
    case L'!':
      return CompileLookAhead(src);
    case L'.':
      ++src.pos;
      Emit(Opcode::Any);
      return false;
    case L'$':
      if (src.AtLast()) {
        Emit(Opcode::AtEnd);
      } else {
        Emit(Opcode::Symbol, Unit(c));
      }
      ++src.pos;
      return false;
    default:
      ++src.pos;
      Emit(Opcode::Symbol, Unit(c));
      return false;
    }
  }

  static bool GroupPossiblyEmpty(const Sequence& body) {
    return body.items > 0 && body.allPossiblyEmpty;
  }

  bool CompileGroup(Source& src) {
    ++src.pos;
    const Sequence body = CompileSequence(src);
    if (Failed()) {
      return false;
    }
    if (src.Peek() != L')') {
      Fail(ParseError::MissingCloseParen);
      return false;
    }
    ++src.pos;
    return GroupPossiblyEmpty(body);
  }

  bool CompileCapture(Source& src) {
    ++src.pos;
    const std::uint32_t group = captures_++;
    openGroups_.push_back(group);
    const std::uint32_t top = Here();
    Emit(Opcode::PushGroup, group);
    Emit(Opcode::GroupStart, group);
    Emit(Opcode::Call, top + 5);
    Emit(Opcode::PopGroup, group);
    Emit(Opcode::Return);
    const Sequence body = CompileSequence(src);
    if (Failed()) {
      return false;
    }
    if (src.Peek() != L'}') {
      Fail(ParseError::MissingCloseBrace);
      return false;
    }
    ++src.pos;
    if (Here() == top + 5) {
      Emit(Opcode::Nop);
    }
    Emit(Opcode::GroupEnd, group);
    openGroups_.pop_back();
    return GroupPossiblyEmpty(body);
  }

  bool CompileLookAhead(Source& src) {
    ++src.pos;
    const std::uint32_t savedPos = NewSlot();
    const std::uint32_t savedStack = NewSlot();
    const std::uint32_t top = Here();
    Emit(Opcode::StorePos, savedPos);
    Emit(Opcode::StoreStack, savedStack);
    Emit(Opcode::Call, top + 6);
    Emit(Opcode::LoadPos, savedPos);
    Emit(Opcode::LoadStack, savedStack);
    const std::uint32_t exit = Emit(Opcode::Jump);
    bool possiblyEmpty = true;
    if (!EndsSequence(src.Peek())) {
      possiblyEmpty = CompileAtom(src);
    }
    Emit(Opcode::LoadPos, savedPos);
    Emit(Opcode::LoadStack, savedStack);
    Emit(Opcode::Return);
    program_[exit].operand = Here();
    return possiblyEmpty;
  }

  bool CompileEscape(Source& src) {
    ++src.pos;
    const wchar_t c = src.Peek();
    if (c == L'\0') {
      Emit(Opcode::Symbol, Unit(L'\\')); // a lone backslash at the end stands for itself
      return false;
    }
    if (c >= L'0' && c <= L'9') {
      CompileBackReference(src);
      return false;
    }
    ++src.pos;
    if (const Abbreviation* abbreviation = FindAbbreviation(c)) {
      return CompileAbbreviation(*abbreviation);
    }
    Emit(Opcode::Symbol, Unit(c));
    return false;
  }

  void CompileBackReference(Source& src) {
    std::uint32_t group = 0;
    bool tooLarge = false;
    for (wchar_t c = src.Peek(); c >= L'0' && c <= L'9'; c = src.Peek()) {
      const std::uint32_t digit = Unit(c) - '0';
      tooLarge = tooLarge || group > (UINT32_MAX - digit) / 10;
      group = group * 10 + digit;
      ++src.pos;
    }
    if (tooLarge || group >= captures_) {
      Fail(ParseError::NoSuchGroup);
      return;
    }
    // Inside its own group the capture is still open: match the empty text.
    const bool open = std::find(openGroups_.begin(), openGroups_.end(), group) != openGroups_.end();
    Emit(open ? Opcode::Nop : Opcode::BackRef, group);
  }

  // The expansion is read on its own as one quantified item.
  bool CompileAbbreviation(const Abbreviation& abbreviation) {
    Source expansion{abbreviation.expansion};
    bool possiblyEmpty = false;
    try {
      possiblyEmpty = CompileItem(expansion);
    } catch (const std::bad_alloc&) {
      Fail(ParseError::BadAbbreviation);
    }
    if (Failed()) {
      error_ = ParseError::BadAbbreviation;
    }
    return possiblyEmpty;
  }

  void CompileSet(Source& src) {
    ++src.pos;
    const bool negated = src.Peek() == L'^';
    if (negated) {
      ++src.pos;
    }
    const std::uint32_t head = Emit(negated ? Opcode::NotSet : Opcode::Set);
    for (std::uint32_t word = 0; word < kSetBitmapWords; ++word) {
      Emit(Opcode::Nop);
    }
    bool hasMembers = false;
    while (true) {
      wchar_t c = src.Peek();
      if (c == L'\0') {
        Fail(ParseError::MissingCloseBracket);
        return;
      }
      ++src.pos;
      if (c == L']') {
        if (!hasMembers) {
          Fail(ParseError::EmptySet);
          return;
        }
        break;
      }
      if (c == L'\\') {
        c = src.Peek();
        if (c == L'\0') {
          Fail(ParseError::MissingCloseBracket);
          return;
        }
        ++src.pos;
        if (c == L't') {
          c = L'\t';
        }
      }
      const std::uint32_t low = Unit(c);
      std::uint32_t high = low;
      if (src.Peek() == L'-') {
        ++src.pos;
        const wchar_t upper = src.Peek();
        if (upper == L'\0' || upper == L']') {
          Fail(ParseError::MissingCloseBracket);
          return;
        }
        ++src.pos;
        high = Unit(upper);
        if (high < low) {
          Fail(ParseError::BadRange);
          return;
        }
      }
      Emit(Opcode::Nop, low);
      Emit(Opcode::Nop, high);
      for (std::uint32_t u = low; u <= high && u < 32 * kSetBitmapWords; ++u) {
        program_[head + 1 + u / 32].operand |= std::uint32_t{1} << (u % 32);
      }
      hasMembers = true;
    }
    program_[head].operand = Here();
  }

  std::vector<Instruction>& program_;
  PatternMatcher::Shortcuts& shortcuts_;
  std::uint32_t& captures_;
  std::uint32_t& slots_;
  std::vector<std::uint32_t> openGroups_;
  int depth_ = 0;
  ParseError error_ = ParseError::NoError;
};

ParseError PatternMatcher::Parse(const wchar_t* pattern, bool caseSensitive) {
  if (pattern == nullptr) {
    return ParseError::NullPattern;
  }
  program_.clear();
  shortcuts_ = {};
  captureCount_ = 0;
  slotCount_ = 0;
  caseSensitive_ = caseSensitive;
  try {
    std::wstring text(pattern);
    if (!caseSensitive) {
      for (auto& c : text) {
        c = static_cast<wchar_t>(LowerAscii(Unit(c)));
      }
    }
    error_ = PatternCompiler(*this).Compile(text);
  } catch (const std::bad_alloc&) {
    error_ = ParseError::OutOfMemory;
  }
  if (error_ != ParseError::NoError) {
    program_.clear();
    program_.shrink_to_fit();
    shortcuts_ = {};
  }
  return error_;
}

bool PatternMatcher::Match(const wchar_t* subject, MatchContext& context) const {
  context.matchStart_ = 0;
  context.matchEnd_ = 0;
  try {
    Reset(context.captures_, 2 * std::size_t{captureCount_}, kUnset);
    Reset(context.slots_, slotCount_, 0);
    if (context.stack_.size() < kInitialStack) {
      context.stack_.resize(kInitialStack);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (subject == nullptr || error_ != ParseError::NoError) {
    return false;
  }
  return caseSensitive_ ? Run<true>(subject, context) : Run<false>(subject, context);
}

// Case-insensitive programs are compared against the subject lowered unit by
// unit, which gives the same result as lowering a copy of it first.
template <bool CaseSensitive>
bool PatternMatcher::Run(const wchar_t* subject, MatchContext& context) const {
  const auto unitAt = [subject](std::size_t pos) {
    const std::uint32_t u = Unit(subject[pos]);
    return CaseSensitive ? u : LowerAscii(u);
  };
  const Instruction* const code = program_.data();
  const std::vector<std::uint32_t>& prefix = shortcuts_.prefix;
  const std::vector<std::uint32_t>& suffix = shortcuts_.suffix;
  // Whether u lies in one of the (low, high) pairs of the set at `at`, which
  // end before `end`.
  const auto inPairs = [code](std::uint32_t at, std::uint32_t end, std::uint32_t u) {
    for (std::uint32_t pair = at + 1 + kSetBitmapWords; pair < end; pair += 2) {
      if (code[pair].operand <= u && u <= code[pair + 1].operand) {
        return true;
      }
    }
    return false;
  };
  // Whether the set at `at` takes the unit; never the terminator.
  const auto inSet = [&](std::uint32_t at, std::uint32_t u) {
    if (u == 0) {
      return false;
    }
    const bool member = u < 32 * kSetBitmapWords
                            ? ((code[at + 1 + u / 32].operand >> (u % 32)) & 1) != 0
                            : inPairs(at, code[at].operand, u);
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
  const UnitClass* const classes = shortcuts_.classes.data();
  const std::array<bool, 128>* const asciiTakes = shortcuts_.asciiTakes.data();
  const auto classTakes = [&](std::uint32_t unitClass, std::size_t pos) {
    const std::uint32_t u = unitAt(pos);
    return u < 128 ? asciiTakes[unitClass][u] : classTakesWide(classes[unitClass], u);
  };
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
      from += shortcuts_.prefixShift[std::min(unitAt(from + size - 1), kPrefixShiftOther)];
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
    if (++top == stack.size()) {
      const std::size_t wanted = 2 * top + 2;
      try {
        if (top >= context.stackLimit_) {
          return false;
        }
        stack.resize(wanted - 1 <= context.stackLimit_ ? wanted : context.stackLimit_ + 1);
      } catch (const std::exception&) {
        return false;
      }
    }
    stack[top] = value;
    return true;
  };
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
      top = slots[operand];
      ++ip;
      break;
    case Opcode::FailIfPosUnchanged:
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
      const UnitLoop& loop = shortcuts_.loops[code[operand].operand];
      const std::size_t from = pos;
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
      if (pos > from && (!push(from) || !push(pos) || !push(operand))) {
        return false;
      }
      ip = operand + 1;
      break;
    }
    case Opcode::GiveBack: {
      // Backtracked into: the entries left by RepeatUnit lie below.
      const std::size_t from = stack[top - 1];
      pos = stack[top] - 1;
      if (!settle(shortcuts_.loops[operand], from, pos)) {
        top -= 2;
        ip = backtrack();
        break;
      }
      if (pos > from) {
        stack[top] = pos;
        stack[++top] = ip;
      } else {
        top -= 2;
      }
      ++ip;
      break;
    }
    case Opcode::Straight: {
      const StraightRun& run = shortcuts_.straights[operand];
      std::uint32_t k = 0;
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
    case Opcode::Fail:
      context.matchEnd_ = pos;
      return false;
    case Opcode::Advance:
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
