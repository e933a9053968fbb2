#include "pattern/Compiler.h"

#include "pattern/Shortcuts.h"

#include <algorithm>
#include <new>
#include <string>

namespace quillmark {

namespace pattern {
namespace {

// Bounds that keep a hostile pattern from exhausting memory or the thread's
// stack; the system's own patterns stay far below both.
constexpr std::size_t kMaxInstructions = std::size_t{1} << 16;
constexpr int kMaxNesting = 200;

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

const Abbreviation* FindAbbreviation(wchar_t letter) {
  for (const auto& entry : kAbbreviations) {
    if (entry.letter == letter) {
      return &entry;
    }
  }
  return nullptr;
}

// Turns pattern text into code. Each item's code is self-contained: its jump
// targets lie inside it or just after it, so a finished block can be moved or
// copied by shifting those targets.
class Compiler {
public:
  explicit Compiler(Program& program)
      : code_(program.code), captures_(program.captureCount), slots_(program.slotCount) {}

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
    code_[0].operand = 2;
    Emit(Opcode::Accept);
    return error_;
  }

private:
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
    explicit NestingGuard(Compiler& compiler) : compiler_(compiler) {
      if (++compiler_.depth_ > kMaxNesting) {
        compiler_.Fail(ParseError::OutOfMemory);
      }
    }
    ~NestingGuard() { --compiler_.depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

  private:
    Compiler& compiler_;
  };

  static bool HasTarget(Opcode op) {
    return op == Opcode::Jump || op == Opcode::Call || op == Opcode::Set || op == Opcode::NotSet ||
           op == Opcode::RepeatUnit;
  }

  bool Failed() const { return error_ != ParseError::NoError; }

  void Fail(ParseError error) {
    if (!Failed()) {
      error_ = error;
    }
  }

  std::uint32_t Here() const { return static_cast<std::uint32_t>(code_.size()); }

  std::uint32_t Emit(Opcode op, std::uint32_t operand = 0) {
    const std::uint32_t index = Here();
    code_.push_back({op, operand});
    if (code_.size() > kMaxInstructions) {
      Fail(ParseError::OutOfMemory);
    }
    return index;
  }

  // Removes the code from `start` on and returns it with targets based at 0.
  Block TakeFrom(std::uint32_t start) {
    Block block(code_.begin() + start, code_.end());
    code_.resize(start);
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
        code_.resize(start);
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
      code_[toRight].operand = Here();
    }
    for (const std::uint32_t exit : exits) {
      code_[exit].operand = Here();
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
    code_[exit].operand = Here();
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
    code_[toRest].operand = Here();
  }

  void EmitLazyOption(const Block& body) {
    Emit(Opcode::PushPos);
    const std::uint32_t toRest = Emit(Opcode::Call);
    Emit(Opcode::PopPos);
    Append(body);
    code_[toRest].operand = Here();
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
    code_[exit].operand = Here();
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
        code_[head + 1 + u / 32].operand |= std::uint32_t{1} << (u % 32);
      }
      hasMembers = true;
    }
    code_[head].operand = Here();
  }

  std::vector<Instruction>& code_;
  std::uint32_t& captures_;
  std::uint32_t& slots_;
  std::vector<std::uint32_t> openGroups_;
  int depth_ = 0;
  ParseError error_ = ParseError::NoError;
};

} // namespace

ParseError Compile(std::wstring_view pattern, Program& program) {
  return Compiler(program).Compile(pattern);
}

} // namespace pattern

ParseError PatternMatcher::Parse(const wchar_t* source, bool caseSensitive) {
  if (source == nullptr) {
    return ParseError::NullPattern;
  }
  program_.code.clear();
  program_.shortcuts = {};
  program_.captureCount = 0;
  program_.slotCount = 0;
  program_.caseSensitive = caseSensitive;
  try {
    std::wstring text(source);
    if (!caseSensitive) {
      for (auto& c : text) {
        c = static_cast<wchar_t>(pattern::LowerAscii(pattern::Unit(c)));
      }
    }
    error_ = pattern::Compile(text, program_);
    if (error_ == ParseError::NoError) {
      pattern::FindShortcuts(program_);
    }
  } catch (const std::bad_alloc&) {
    error_ = ParseError::OutOfMemory;
  }
  if (error_ != ParseError::NoError) {
    program_.code.clear();
    program_.code.shrink_to_fit();
    program_.shortcuts = {};
  }
  return error_;
}

} // namespace quillmark
