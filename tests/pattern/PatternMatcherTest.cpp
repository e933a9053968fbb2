/*
 * Exercises PatternMatcher from outside: each test compiles a pattern with Parse under a case
 * mode, runs Match over wide subjects with a MatchContext, and compares the result with a compact
 * string or flag. Outcome folds parse and match into one "START-END", "nomatch" or "error N"
 * string, ExpectOutcomes runs a table of such rows, and Printable keeps failure messages readable.
 * The tables pin down the pattern language: literals and backslash abbreviations, sets, anchors,
 * alternation that binds single items, greedy and lazy repetition, negative look-ahead, captures
 * and back-references. Other tests cover each parse error, how a matcher and a context behave over
 * repeated Parse and Match calls, a bounded match stack, and loops whose iterations can consume
 * nothing.
 */
#include "pattern/PatternMatcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

using namespace quillmark;

namespace {

// Named values for the caseSensitive argument of Parse, so each table says which mode it runs in
// instead of passing a bare true or false.
constexpr bool kSensitive = true;
constexpr bool kInsensitive = false;

// Readable form of a wide text for failure messages.
std::string Printable(const std::wstring& text) {
  // One character per 4-bit nibble, indexed by the nibble's value.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const wchar_t c : text) {
    // Going through the unsigned form of wchar_t keeps a unit with its top bit set from
    // sign-extending when wchar_t is a signed type, so the hex below shows the unit's own bits.
    const auto u = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
    // Printable ASCII from space to tilde is copied as is; every other unit is written as an
    // escape.
    if (u >= 0x20 && u < 0x7F) {
      out += static_cast<char>(u);
      continue;
    }
    out += "\\u";
    for (int shift = u > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
      out += kHex[(u >> shift) & 0xF];
    }
  }
  return out;
}

// "START-END" for a match, "nomatch", or "error N" when the pattern does not
// compile.
std::string Outcome(const wchar_t* pattern, bool caseSensitive, const wchar_t* subject) {
  // A fresh matcher for each row, so no program or case mode from an earlier row can affect this
  // one.
  PatternMatcher matcher;
  const ParseError error = matcher.Parse(pattern, caseSensitive);
  if (error != ParseError::NoError) {
    // The enum's numeric value, so EmptyRepeat shows up as "error 9" in EmptyItemRule, where
    // EveryParseError expects EmptyRepeat for the same pattern.
    return "error " + std::to_string(static_cast<int>(error));
  }
  // Default-constructed, with no stack bound passed, unlike the limited contexts further down.
  MatchContext context;
  if (!matcher.Match(subject, context)) {
    return "nomatch";
  }
  // Offsets into the subject, with the end exclusive: "abc" found in "xxabcx" gives 2-5.
  return std::to_string(context.MatchStart()) + "-" + std::to_string(context.MatchEnd());
}

// One table row. The expected field is the exact string Outcome must return for this pattern and
// subject.
struct MatchCase {
  const wchar_t* pattern;
  const wchar_t* subject;
  const char* expected;
};

// Runs every row under one case mode. EXPECT_EQ lets a failing row report its pattern and subject
// without stopping the rows after it.
void ExpectOutcomes(const std::vector<MatchCase>& cases, bool caseSensitive) {
  for (const auto& c : cases) {
    EXPECT_EQ(Outcome(c.pattern, caseSensitive, c.subject), c.expected)
        << "pattern '" << Printable(c.pattern) << "' subject '" << Printable(c.subject) << "'";
  }
}

// Outside a set, a backslash before a punctuation character makes it literal. Letters name
// abbreviations: \c takes letters, \d digits, \h hex digits, \a one alphanumeric, \b a space or
// tab, and \n a carriage return, a line feed or both. \z and \w each match a whole run of digits
// or letters without a quantifier. \q matches a double-quoted run. \t is the letter t, not a tab.
TEST(PatternMatcherTest, LiteralsEscapesAndAbbreviations) {
  // Rows such as "aab" in "aaab" (1-4) show that a failed partial match restarts at the next
  // position. A leading '*' or '+', a second quantifier, and '^' or '$' in mid-pattern are
  // literals; '.' takes any unit, including a carriage return.
  ExpectOutcomes(
      {
          {L"", L"", "0-0"},
          {L"", L"abc", "0-0"},
          {L"abc", L"xxabcx", "2-5"},
          {L"abc", L"abx", "nomatch"},
          {L"abcab", L"ababcabx", "2-7"},
          {L"aab", L"aaab", "1-4"},
          {L"\u00e9t\u00e9", L"x\u00e9t\u00e9", "1-4"},
          {L"b\u00e9", L"\u00e9b\u00e9", "1-3"},
          {L"a.c", L"a\rc", "0-3"},
          {L".", L"", "nomatch"},
          {L"*.report", L"a*.report", "1-9"},
          {L"*.report", L"ax.report", "nomatch"},
          {L"+a|b", L"+b", "0-2"},
          {L"a**", L"aa*", "0-3"},
          {L"a^b", L"a^b", "0-3"},
          {L"a$b", L"a$b", "0-3"},
          {LR"(\.)", L"a.b", "1-2"},
          {LR"(\.)", L"ab", "nomatch"},
          {LR"(\\)", L"a\\b", "1-2"},
          {LR"(\$x)", L"$x", "0-2"},
          {LR"(a\-b)", L"a-b", "0-3"},
          {LR"(\t)", L"t", "0-1"},
          {LR"(\t)", L"\t", "nomatch"},
          {LR"(\b)", L"x y", "1-2"},
          {LR"(\b)", L"x\ty", "1-2"},
          {LR"(\b)", L"b", "nomatch"},
          {LR"(\c+)", L"1ab2", "1-3"},
          {LR"(\d+)", L"ab123c", "2-5"},
          {LR"(\z)", L"ab123c", "2-5"},
          {LR"(\h+)", L"xyz0fAg", "3-6"},
          {LR"(\w)", L"12ab3", "2-4"},
          {LR"(\n)", L"a\rb", "1-2"},
          {LR"(\n)", L"a\nb", "1-2"},
          {LR"(\n$)", L"a\r\n", "1-3"},
          {LR"(\q)", L"say \"hi\" now", "4-8"},
          {LR"(\a\a)", L"-x7-", "1-3"},
      },
      kSensitive);
}

// Inside a set, a leading '-' and an escaped '-' are literal dashes rather than range marks, so
// [a\-z] holds a, - and z but not m. '$' and '.' are plain characters there.
TEST(PatternMatcherTest, Sets) {
  // A backslash escape in a set stands for one character: \t is a tab, while \a is the letter a.
  // So [^\a] takes braces and digits and refuses only 'a', and a negated set still needs a unit to
  // consume.
  ExpectOutcomes(
      {
          {L"[a-c]+", L"xxbcay", "2-5"},
          {L"[^a-c]", L"abcd", "3-4"},
          {L"[-a]", L"b-", "1-2"},
          {L"[-a]", L"a", "0-1"},
          {LR"([a\-z])", L"m-", "1-2"},
          {LR"([a\-z])", L"m", "nomatch"},
          {LR"([\]])", L"x]", "1-2"},
          {LR"([\\])", L"x\\", "1-2"},
          {LR"([\^])", L"x^", "1-2"},
          {LR"([\t])", L"a\tb", "1-2"},
          {LR"([\t])", L"t", "nomatch"},
          {LR"([\a])", L"ba", "1-2"},
          {LR"([^\a])", L"{", "0-1"},
          {LR"([^\a])", L"}", "0-1"},
          {LR"([^\a])", L"7", "0-1"},
          {LR"([^\a])", L"a", "nomatch"},
          {LR"(a[^\a])", L"a", "nomatch"},
          {L"[$]", L"$", "0-1"},
          {L"[.]", L"x", "nomatch"},
          // The upper end of a range is taken as written.
          {LR"([!-\])", L"[", "0-1"},
          // Units compare unsigned, whatever the width of wchar_t.
          {L"[\u0100-\uffff]", L"a\ue000", "1-2"},
      },
      kSensitive);
}

// Start positions are tried from 0 and the first success is reported. The cases show that the
// position after the last unit of a non-empty subject is never tried: "$" and "x*$" fail on "abc",
// while the empty pattern and "$" match an empty subject at 0-0.
TEST(PatternMatcherTest, AnchorsAndStartPositions) {
  // In "a\\$" the escape takes one backslash and the following '$' is still an anchor; in "a\$"
  // the '$' itself is escaped and must appear literally.
  ExpectOutcomes(
      {
          {L"^abc", L"abc", "0-3"},
          {L"^abc", L"xabc", "nomatch"},
          {L"^", L"abc", "0-0"},
          {L"^$", L"", "0-0"},
          {L"^$", L"a", "nomatch"},
          {L"$", L"", "0-0"},
          {L"$", L"abc", "nomatch"},
          {L"c$", L"abc", "2-3"},
          {L"c$", L"abcd", "nomatch"},
          {L"ab$", L"abab", "2-4"},
          {L"a.b$", L"aab", "0-3"},
          {L"(x|ab)$", L"xab", "1-3"},
          {L"a?b$", L"b", "0-1"},
          {L"x*$", L"abc", "nomatch"},
          {L"x*$", L"abx", "2-3"},
          {L"x*", L"abc", "0-0"},
          {LR"(a\\$)", L"xa\\", "1-3"},
          {LR"(a\$)", L"a$x", "0-2"},
          {L"b", L"abab", "1-2"},
          // Only the first start position that matches counts.
          {L"a*b", L"xaab", "1-4"},
      },
      kSensitive);
}

// '|' joins only the single items on each side, so "ab|cd" means a, then b or c, then d, and
// matches "abd" and "acd" but neither "ab" nor "cd". A missing item makes an empty alternative.
TEST(PatternMatcherTest, AlternationBindsSingleItems) {
  // An unmatched ')' or ']' ends the pattern, and the text after it is ignored: "abc)def" finds
  // "abc" in "xabcq" but nothing in "def". In "a||b" the second '|' is the literal alternative to
  // 'a'.
  ExpectOutcomes(
      {
          {L"ab|cd", L"abd", "0-3"},
          {L"ab|cd", L"acd", "0-3"},
          {L"ab|cd", L"ab", "nomatch"},
          {L"ab|cd", L"cd", "nomatch"},
          {L"(ab)|(cd)", L"ab", "0-2"},
          {L"(ab)|(cd)", L"cd", "0-2"},
          {L"(ab)|(cd)", L"ad", "nomatch"},
          {L"a|b|c", L"xc", "1-2"},
          {L"a|b|cd", L"bd", "0-2"},
          {L"a|", L"zzz", "0-0"},
          {L"a|", L"", "0-0"},
          {L"xa|", L"zx", "1-2"},
          {L"xa|", L"a", "nomatch"},
          {L"(a|)b", L"b", "0-1"},
          {L"a|b|", L"q", "0-0"},
          {L"abc)def", L"xabcq", "1-4"},
          {L"abc)def", L"def", "nomatch"},
          {L"ab]cd", L"ab", "0-2"},
          {L"a||b", L"|b", "0-2"},
          {L"(a|ab)c", L"abc", "0-3"},
      },
      kSensitive);
}

// Greedy repetition takes as much as it can and gives back one step at a time: "<.*>" spans all of
// "<a><b>". Lazy forms with a trailing '?' take as little as they can: "<.*?>" stops at 0-3.
TEST(PatternMatcherTest, GreedyAndLazyRepetition) {
  // "(a|ab)c" on "abc" gives 0-3, which shows that a failed continuation backtracks into the
  // untried alternative of an earlier group.
  ExpectOutcomes(
      {
          {L"a+", L"baaa", "1-4"},
          {L"a*ab", L"aaab", "0-4"},
          {L"(ab)*abc", L"abababc", "0-7"},
          {L"<.*>", L"<a><b>", "0-6"},
          {L".*b", L"abab", "0-4"},
          {L".*", L"", "0-0"},
          {L"^.*$", L"abc", "0-3"},
          {L"x*x", L"xxx", "0-3"},
          {L"[a-c]*c", L"abcabcd", "0-6"},
          {L"a.*\u00e9", L"a\u00e9b\u00e9c", "0-4"},
          {L"\u00e9*\u00e9x", L"\u00e9\u00e9\u00e9x", "0-4"},
          {L"a?", L"a", "0-1"},
          {L"a?b", L"b", "0-1"},
          {L"a*?", L"aaa", "0-0"},
          {L"a+?", L"aaa", "0-1"},
          {L"a??", L"a", "0-0"},
          {L"<.*?>", L"<a><b>", "0-3"},
          {L"<.+?>", L"<><a>", "0-5"},
          // A lazy repetition grows from where the failed attempt began.
          {L"^a*?ab", L"aab", "0-3"},
          {L"x*?xy", L"xxy", "0-3"},
          {L"^a+?ab", L"aaab", "0-4"},
          {L"^(ab)??abc", L"ababc", "0-5"},
          {L"^(ab)*?abc", L"abababc", "0-7"},
          // One quantifier per item: the next one is a literal.
          {L"a+*", L"aa*", "0-3"},
          {L"a???", L"?", "0-1"},
      },
      kSensitive);
}

// '!' tests the next item at the current position, consumes nothing, and succeeds only when that
// item fails. In "!!a." on "ba", position 0 fails because 'b' is not 'a', so the inner test
// succeeds and the outer one fails; at position 1 both tests pass and '.' takes the 'a', giving
// 1-2.
TEST(PatternMatcherTest, NegativeLookAhead) {
  // "^!$" fails on an empty subject because the end is present there, and succeeds as 0-0 on "a".
  ExpectOutcomes(
      {
          {L"^!a", L"", "0-0"},
          {L"^!a", L"b", "0-0"},
          {L"^!a", L"a", "nomatch"},
          {L"a!b", L"abac", "2-3"},
          {L"a!b.", L"abac", "2-4"},
          {L"!(ab)..", L"abac", "1-3"},
          {LR"(x!\d)", L"x1xy", "2-3"},
          {L"!!a.", L"ba", "1-2"},
          {L"!a*b", L"b", "0-1"},
          {L"^!$", L"", "nomatch"},
          {L"^!$", L"a", "0-0"},
          // A look-ahead at the end tests nothing and always fails.
          {L"a!", L"a", "nomatch"},
      },
      kSensitive);
}

TEST(PatternMatcherTest, CaseRule) {
  ExpectOutcomes(
      {
          {LR"(\.report$)", L"JOB.REPORT", "3-10"},
          {LR"(\.report$)", L"x.Report", "1-8"},
          {LR"(\.report$)", L"x.report.bak", "nomatch"},
          {L"ABC", L"xabc", "1-4"},
          {L"abc", L"xABC", "1-4"},
          {L"1a", L"x1A", "1-3"},
          {L".Re", L"a.rE", "1-4"},
          {L"[A-C]", L"xB", "1-2"},
          {L"[A-C]", L"xb", "1-2"},
          {LR"(\D)", L"x5", "1-2"},
          {LR"(\A)", L"-Q", "1-2"},
          {LR"(\.REPORT)", L"a.rePort", "1-8"},
          // Letters outside ASCII are compared exactly.
          {L"\u00e9", L"\u00c9", "nomatch"},
          {L"\u00e9", L"x\u00e9", "1-2"},
          // [@-Z] is lowered to [@-z], which takes in '[' to '`' as well.
          {L"[@-Z]", L"_", "0-1"},
      },
      kInsensitive);
  // Under the sensitive mode nothing is lowered: \D is the literal letter D, "Ab" finds only the
  // exact "Ab", and [@-Z] stays below '_'.
  ExpectOutcomes(
      {
          {LR"(\.report$)", L"JOB.REPORT", "nomatch"},
          {LR"(\.report$)", L"job.report", "3-10"},
          {L"ABC", L"xabc", "nomatch"},
          {L"Ab", L"abAb", "2-4"},
          {L"[A-C]", L"xb", "nomatch"},
          {LR"(\D)", L"x5", "nomatch"},
          {LR"(\D)", L"xD", "1-2"},
          {L"[@-Z]", L"_", "nomatch"},
      },
      kSensitive);
}

// Repeating with '*' or '+' (greedy or lazy) an item that can match nothing is refused at parse
// time as EmptyRepeat, for both () and {} groups and for alternations with an empty branch.
TEST(PatternMatcherTest, EmptyItemRule) {
  // '?' is not a loop, so "(a?)?b" is accepted. An item that must consume, such as "a?b" or "a+"
  // inside a group, may be repeated freely.
  ExpectOutcomes(
      {
          {L"(a?)*", L"a", "error 9"},
          {L"(a*)+", L"a", "error 9"},
          {L"(a+?)*", L"a", "error 9"},
          {L"{a?}+", L"a", "error 9"},
          {L"(a?b?)*", L"a", "error 9"},
          {L"(a|b?)*", L"a", "error 9"},
          {L"(a|)*", L"a", "error 9"},
          {L"(a*)*?", L"a", "error 9"},
          {L"(a*)+?", L"a", "error 9"},
          {L"(a?)?b", L"b", "0-1"},
          {L"(a?)??b", L"ab", "0-2"},
          {L"(a?b)*", L"abb", "0-3"},
          {L"(a|b)*", L"abc", "0-2"},
          {L"(a+)*", L"aa", "0-2"},
          {LR"(\w*)", L"ab1", "0-2"},
          {LR"((\d)+)", L"x42", "1-3"},
          // An empty group counts as non-empty; the loop stops when an
          // iteration consumes nothing.
          {L"()*a", L"a", "0-1"},
          {L"{}+a", L"a", "0-1"},
          {L"()*?a", L"a", "0-1"},
          // A look-ahead has the mark of the atom it tests.
          {L"(!a)*b", L"b", "0-1"},
          {L"(!a?)*", L"b", "error 9"},
      },
      kSensitive);
}

// Checks each ParseError that Parse can report, including size limits, unclosed brackets, bad
// sets, group references, ranges, empty repeats and a null pattern.
TEST(PatternMatcherTest, EveryParseError) {
  struct ErrorCase {
    const wchar_t* pattern;
    bool caseSensitive;
    ParseError expected;
  };
  // 1000 nested groups around one letter go beyond what Parse accepts, and Parse reports
  // OutOfMemory rather than crashing.
  const std::wstring deepNesting = std::wstring(1000, L'(') + L"a" + std::wstring(1000, L')');
  // 5000 plain letters still compile, while the million-letter literal on the next line is refused
  // as OutOfMemory.
  const std::wstring longLiteral(5000, L'a');
  const std::wstring hugeLiteral(1000000, L'a');
  // After the loop this is thirty '(' characters, an 'a', then "+)" thirty times. The pattern text
  // is short, yet the rows below expect OutOfMemory for it.
  std::wstring nestedPlus = L"a";
  for (int i = 0; i < 30; ++i) {
    nestedPlus = L"(" + nestedPlus + L"+)";
  }
  // Also worth noting: "[a-]" takes ']' as the upper end of a range and so never closes. "[]a]" is
  // an empty set because ']' right after '[' closes it. Group numbers count from 0 and must name a
  // group already closed before the reference. Leading zeros or a value past 32 bits do not turn a
  // reference into a valid one. [Z-a] is a valid range only under the sensitive mode, because
  // lowering makes it z-a.
  const std::vector<ErrorCase> cases = {
      {L"abc", kSensitive, ParseError::NoError},
      {deepNesting.c_str(), kSensitive, ParseError::OutOfMemory},
      {nestedPlus.c_str(), kSensitive, ParseError::OutOfMemory},
      {longLiteral.c_str(), kSensitive, ParseError::NoError},
      {hugeLiteral.c_str(), kSensitive, ParseError::OutOfMemory},
      {L"{a", kSensitive, ParseError::MissingCloseBrace},
      {L"{a)", kSensitive, ParseError::MissingCloseBrace},
      {L"(a", kSensitive, ParseError::MissingCloseParen},
      {L"(a}", kSensitive, ParseError::MissingCloseParen},
      {L"(a]", kSensitive, ParseError::MissingCloseParen},
      {L"[a", kSensitive, ParseError::MissingCloseBracket},
      {L"[^", kSensitive, ParseError::MissingCloseBracket},
      {L"[a-]", kSensitive, ParseError::MissingCloseBracket},
      {L"[a-", kSensitive, ParseError::MissingCloseBracket},
      {LR"([a\)", kSensitive, ParseError::MissingCloseBracket},
      {L"[]", kSensitive, ParseError::EmptySet},
      {L"[^]", kSensitive, ParseError::EmptySet},
      {L"[]a]", kSensitive, ParseError::EmptySet},
      {LR"(\0)", kSensitive, ParseError::NoSuchGroup},
      {LR"(\0{a})", kSensitive, ParseError::NoSuchGroup},
      {LR"({a}\1)", kSensitive, ParseError::NoSuchGroup},
      {LR"({a}\00000000000000000000001)", kSensitive, ParseError::NoSuchGroup},
      {LR"({a}\4294967296)", kSensitive, ParseError::NoSuchGroup},
      {L"[z-a]", kSensitive, ParseError::BadRange},
      {L"[Z-a]", kInsensitive, ParseError::BadRange},
      {L"[Z-a]", kSensitive, ParseError::NoError},
      {L"(a?)*", kSensitive, ParseError::EmptyRepeat},
      {nullptr, kSensitive, ParseError::NullPattern},
      // The first error met is the one reported.
      {L"[]{", kSensitive, ParseError::EmptySet},
      {L"(a?)*[", kSensitive, ParseError::EmptyRepeat},
  };
  for (const auto& c : cases) {
    PatternMatcher matcher;
    // The message is cut to 60 characters so the long patterns stay readable, and a null pattern
    // prints as "(null)" because Printable needs a string.
    EXPECT_EQ(matcher.Parse(c.pattern, c.caseSensitive), c.expected)
        << "pattern '" << (c.pattern ? Printable(c.pattern).substr(0, 60) : "(null)") << "'";
  }
}

TEST(PatternMatcherTest, ParseErrorNames) {
  // Each enumerator pairs with its spelled-out name. The last two rows use values outside the list
  // and expect "Unknown".
  const struct {
    ParseError error;
    const wchar_t* name;
  } cases[] = {
      {ParseError::NoError, L"NoError"},
      {ParseError::OutOfMemory, L"OutOfMemory"},
      {ParseError::MissingCloseBrace, L"MissingCloseBrace"},
      {ParseError::MissingCloseParen, L"MissingCloseParen"},
      {ParseError::MissingCloseBracket, L"MissingCloseBracket"},
      {ParseError::BadAbbreviation, L"BadAbbreviation"},
      {ParseError::EmptySet, L"EmptySet"},
      {ParseError::NoSuchGroup, L"NoSuchGroup"},
      {ParseError::BadRange, L"BadRange"},
      {ParseError::EmptyRepeat, L"EmptyRepeat"},
      {ParseError::NullPattern, L"NullPattern"},
      {static_cast<ParseError>(-1), L"Unknown"},
      {static_cast<ParseError>(11), L"Unknown"},
  };
  // The int cast in the message shows which value failed, including the out-of-range ones.
  for (const auto& c : cases)
    EXPECT_EQ(std::wstring(ParseErrorName(c.error)), c.name) << static_cast<int>(c.error);
}

// An abbreviation's expansion that fails to compile is reported as such,
// whatever made it fail; here it is nested one level too deep.
TEST(PatternMatcherTest, FailingExpansionIsBadAbbreviation) {
  // One matcher is reused. Each Parse replaces the previous result, so only the return value
  // matters here.
  PatternMatcher matcher;
  // Finds the smallest depth at which groups around \d no longer compile, giving up at 1000. On
  // exit, depth is the first failing depth.
  int depth = 1;
  while (depth < 1000 &&
         matcher.Parse((std::wstring(depth, L'(') + LR"(\d)" + std::wstring(depth, L')')).c_str(),
                       kSensitive) == ParseError::NoError) {
    ++depth;
  }
  const std::wstring deepDigit = std::wstring(depth, L'(') + LR"(\d)" + std::wstring(depth, L')');
  const std::wstring deepLetter = std::wstring(depth, L'(') + L"d" + std::wstring(depth, L')');
  // At that depth the \d row fails as BadAbbreviation, while the same nesting around the plain
  // letter d compiles. The failure therefore comes from expanding the abbreviation, not from the
  // nesting alone.
  EXPECT_EQ(matcher.Parse(deepDigit.c_str(), kSensitive), ParseError::BadAbbreviation);
  EXPECT_EQ(matcher.Parse(deepLetter.c_str(), kSensitive), ParseError::NoError);
}

// A failed Parse leaves the matcher unable to match anything, even after it had compiled a program
// that matched every subject.
TEST(PatternMatcherTest, FailedParseNeverMatches) {
  MatchContext context;
  for (const wchar_t* pattern : {L"[]", L"(a", L"(a?)*", LR"(\3)", L"[z-a]"}) {
    PatternMatcher matcher;
    // The empty pattern compiles and would match every subject below at 0-0; the Parse after it
    // must throw that program away.
    matcher.Parse(L"", kSensitive);
    EXPECT_NE(matcher.Parse(pattern, kSensitive), ParseError::NoError);
    // The subjects include the pattern texts themselves, so a program that fell back to literal
    // matching of its text would also be caught.
    for (const wchar_t* subject : {L"", L"a", L"[]", L"(a", L"zza"}) {
      EXPECT_FALSE(matcher.Match(subject, context))
          << Printable(pattern) << " on " << Printable(subject);
    }
  }
}

TEST(PatternMatcherTest, LifecycleOfMatcherAndContext) {
  // Walks one matcher through a sequence of calls: never parsed, a null subject, a null pattern, a
  // failed parse, then a successful one.
  PatternMatcher matcher;
  MatchContext context;
  // Match on a matcher that was never parsed returns false rather than matching.
  EXPECT_FALSE(matcher.Match(L"abc", context)) << "never parsed";

  ASSERT_EQ(matcher.Parse(L"b", kSensitive), ParseError::NoError);
  // A null subject gives no match, not a crash.
  EXPECT_FALSE(matcher.Match(nullptr, context));
  EXPECT_EQ(matcher.Parse(nullptr, kInsensitive), ParseError::NullPattern);
  // Unlike a pattern that fails to compile (as in FailedParseNeverMatches), a null pattern leaves
  // the earlier "b" program in place, sensitive mode included.
  EXPECT_TRUE(matcher.Match(L"abc", context)) << "a null pattern keeps the program";
  EXPECT_FALSE(matcher.Match(L"aBc", context)) << "and its case mode";

  ASSERT_EQ(matcher.Parse(L"(", kSensitive), ParseError::MissingCloseParen);
  EXPECT_FALSE(matcher.Match(L"(", context));
  // {c} under the insensitive mode finds the 'C' of "abC" at 2, and group 0 records that span.
  ASSERT_EQ(matcher.Parse(L"{c}", kInsensitive), ParseError::NoError);
  EXPECT_TRUE(matcher.Match(L"abC", context));
  EXPECT_EQ(context.MatchStart(), 2u);
  // Capture returns something testable as a value, so an out-of-range or unset group can be
  // checked before ->start is read.
  ASSERT_TRUE(context.Capture(0));
  EXPECT_EQ(context.Capture(0)->start, 2u);

  // One context serves any number of runs; each run resets it.
  PatternMatcher other;
  // The same context now serves a different matcher whose pattern has no groups. The capture count
  // drops to 0 and group 0 is gone, so no state carries over from the earlier run.
  ASSERT_EQ(other.Parse(L"x", kSensitive), ParseError::NoError);
  EXPECT_TRUE(other.Match(L"yx", context));
  EXPECT_EQ(context.CaptureCount(), 0u);
  EXPECT_FALSE(context.Capture(0));
  EXPECT_EQ(context.MatchStart(), 1u);
  EXPECT_EQ(context.MatchEnd(), 2u);
}

// One capture test row, run under its own case mode.
struct CaptureCase {
  const wchar_t* pattern;
  bool caseSensitive;
  const wchar_t* subject;
  // An empty list means the subject must not match at all.
  std::vector<const char*> captures; // "START-END" or "none" per group
};

// Formats an optional capture span the same way Outcome formats a match, or as "none" when the
// group took part in no successful path.
std::string Describe(const std::optional<CaptureSpan>& span) {
  return span ? std::to_string(span->start) + "-" + std::to_string(span->end) : "none";
}

// Only {} groups capture, numbered from 0 in the order their braces open: "{a{b}}c" gives outer
// 0-2 and inner 1-2, while () groups group without capturing. A repeated group keeps its last
// iteration ("{a}+" on "aaa" gives 2-3). A back-reference compares under the pattern's case mode,
// which folds ASCII letters only.
TEST(PatternMatcherTest, CapturesAndBackReferences) {
  const std::vector<CaptureCase> cases = {
      {L"x{a+}y", kSensitive, L"xaay", {"1-3"}},
      {L"{a}{b}", kSensitive, L"ab", {"0-1", "1-2"}},
      {L"{a{b}}c", kSensitive, L"abc", {"0-2", "1-2"}},
      // Captures of an abandoned path are restored.
      {L"({a}x)|(ay)", kSensitive, L"ay", {"none"}},
      {L"{a}?ab", kSensitive, L"ab", {"none"}},
      {L"{a}*a", kSensitive, L"aa", {"0-1"}},
      {L"({a}|b)*c", kSensitive, L"abc", {"0-1"}},
      {L"({a}|{b})*c", kSensitive, L"abc", {"0-1", "1-2"}},
      {L"{a}+", kSensitive, L"aaa", {"2-3"}},
      {L"{x}?y", kSensitive, L"y", {"none"}},
      // Back-references, in both modes.
      {LR"({a}\0)", kSensitive, L"aa", {"0-1"}},
      {LR"({a+}-\0)", kSensitive, L"aa-a", {"1-2"}},
      {LR"({ab}\0)", kSensitive, L"abAB", {}},
      {LR"({ab}\0)", kInsensitive, L"abAB", {"0-2"}},
      {LR"({Ab}\0)", kInsensitive, L"aBAb", {"0-2"}},
      {L"{\u00e9}\\0", kInsensitive, L"\u00e9\u00c9", {}},
      {LR"({x}?y\0)", kSensitive, L"y", {"none"}},
      {LR"({\w}=\0$)", kSensitive, L"ab=ab", {"0-2"}},
      {LR"({\w}=\0$)", kSensitive, L"ab=abc", {}},
      {LR"({a}{b}\1\0)", kSensitive, L"abba", {"0-1", "1-2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("pattern '" + Printable(c.pattern) + "' subject '" + Printable(c.subject) + "'");
    PatternMatcher matcher;
    ASSERT_EQ(matcher.Parse(c.pattern, c.caseSensitive), ParseError::NoError);
    MatchContext context;
    const bool matched = matcher.Match(c.subject, context);
    // Ties the row's expected match to whether it lists any groups, so a non-matching row is
    // written as an empty list.
    EXPECT_EQ(matched, !c.captures.empty());
    if (matched) {
      // ASSERT stops the row before indexing past the captures that Match actually produced.
      ASSERT_EQ(context.CaptureCount(), c.captures.size());
      for (std::size_t group = 0; group < c.captures.size(); ++group) {
        EXPECT_EQ(Describe(context.Capture(group)), c.captures[group]) << "group " << group;
      }
    }
  }
}

// The patterns the component compiles, on the names they are meant for and
// against.
TEST(PatternMatcherTest, PatternsOfTheSystem) {
  // One unit that is not alphanumeric, then runs of 8, 4, 4, 4 and 12 alphanumerics joined by
  // dashes, then another unit that is not alphanumeric, spanning the whole subject. Any letter
  // passes, not only hex digits, and the brackets need not pair.
  const wchar_t* const shape =
      LR"(^[^\a]\a\a\a\a\a\a\a\a\-\a\a\a\a\-\a\a\a\a\-\a\a\a\a\-\a\a\a\a\a\a\a\a\a\a\a\a[^\a]$)";
  struct SystemCase {
    const wchar_t* pattern;
    bool caseSensitive;
    const wchar_t* subject;
    bool accepted;
  };
  // Each row gives only whether the subject is accepted, since the tests above already check match
  // offsets.
  const std::vector<SystemCase> cases = {
      {LR"(\.report$)", kInsensitive, L"20090315120000#Alive.report", true},
      {LR"(\.report$)", kInsensitive, L"A.REPORT", true},
      {LR"(\.report$)", kInsensitive, L".report", true},
      {LR"(\.report$)", kInsensitive, L"20090315120000#Alive.completed", false},
      {LR"(\.report$)", kInsensitive, L"c.report.tmp", false},
      {LR"(\.report$)", kInsensitive, L"xreport", false},
      {LR"(\.report$)", kInsensitive, L"itemsReportedYet", false},
      {L"userprofile.report$", kInsensitive, L"20091106080000#UserProfile.report", true},
      {L"userprofile.report$", kInsensitive, L"USERPROFILE_REPORT", true},
      {L"userprofile.report$", kInsensitive, L"20091106080000#UserProfile.completed", false},
      {L"userprofile.report$", kInsensitive, L"userProfileSave", false},
      {L"install", kInsensitive, L"20090315120000#Install.report", true},
      {L"install", kInsensitive, L"20090315120000#Uninstall.completed", true},
      {L"install", kInsensitive, L"INSTALL", true},
      {L"install", kInsensitive, L"20090315120000#Alive.report", false},
      {L"install", kInsensitive, L"instal.report", false},
      {LR"(20091106\d\d\d\d\d\d#ALIVE\.)", kInsensitive, L"20091106080000#Alive.report", true},
      {LR"(20091106\d\d\d\d\d\d#ALIVE\.)", kInsensitive, L"20091106235959#alive.completed", true},
      {LR"(20091106\d\d\d\d\d\d#ALIVE\.)", kInsensitive, L"x20091106000000#ALIVE.", true},
      {LR"(20091106\d\d\d\d\d\d#ALIVE\.)", kInsensitive, L"20091105080000#Alive.report", false},
      {LR"(20091106\d\d\d\d\d\d#ALIVE\.)", kInsensitive, L"20091106080000#Scan.report", false},
      {LR"(20091106\d\d\d\d\d\d#ALIVE\.)", kInsensitive, L"2009110608000#Alive.report", false},
      {LR"(20091106\d\d\d\d\d\d#ALIVE\.)", kInsensitive, L"20091106o80000#Alive.report", false},
      {LR"(20091106\d\d\d\d\d\d#ALIVE\.)", kInsensitive, L"20091106080000#Alive", false},
      {LR"(^2009..14.*\.completed$)", kInsensitive, L"20090314120000#Alive.completed", true},
      {LR"(^2009..14.*\.completed$)", kInsensitive, L"20091214.COMPLETED", true},
      {LR"(^2009..14.*\.completed$)", kInsensitive, L"20090315120000#Alive.completed", false},
      {LR"(^2009..14.*\.completed$)", kInsensitive, L"20090314120000#Alive.report", false},
      {LR"(^2009..14.*\.completed$)", kInsensitive, L"x20090314120000#Alive.completed", false},
      {LR"(^2009..14.*\.completed$)", kInsensitive, L"20090314.completed.bak", false},
      {shape, kSensitive, L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", true},
      {shape, kSensitive, L"(6f9619ff-8b86-d011-b42d-00c04fc964ff)", true},
      {shape, kSensitive, L"{ZZZZZZZZ-YYYY-XXXX-WWWW-VVVVVVVVVVVV}", true},
      {shape, kSensitive, L"a6F9619FF-8B86-D011-B42D-00C04FC964FF}", false},
      {shape, kSensitive, L"{6F9619FF-8B86-D011-B42D-00C04FC964FFa", false},
      {shape, kSensitive, L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}}", false},
      {shape, kSensitive, L"{6F9619FF-8B86-D011-B42D-00C04FC964F}", false},
      {shape, kSensitive, L"{6F9619FF-8B86-D011-B42D-00C04FC964FF", false},
      {shape, kSensitive, L"", false},
  };
  // A fresh matcher and context per row, so the case mode of one row cannot leak into the next.
  for (const auto& c : cases) {
    PatternMatcher matcher;
    ASSERT_EQ(matcher.Parse(c.pattern, c.caseSensitive), ParseError::NoError);
    MatchContext context;
    EXPECT_EQ(matcher.Match(c.subject, context), c.accepted)
        << "pattern '" << Printable(c.pattern) << "' subject '" << Printable(c.subject) << "'";
  }
}

// Every one of the 32 alphanumeric positions of the shape pattern rejects a
// character other than a letter or digit.
TEST(PatternMatcherTest, ShapePatternChecksEveryAlphanumericPosition) {
  // The same shape pattern as in PatternsOfTheSystem, parsed once and reused for every altered
  // copy.
  PatternMatcher matcher;
  ASSERT_EQ(
      matcher.Parse(
          LR"(^[^\a]\a\a\a\a\a\a\a\a\-\a\a\a\a\-\a\a\a\a\-\a\a\a\a\-\a\a\a\a\a\a\a\a\a\a\a\a[^\a]$)",
          kSensitive),
      ParseError::NoError);
  MatchContext context;
  const std::wstring guid = L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  // The unaltered subject must match first, so each later failure is caused only by the single
  // changed unit.
  ASSERT_TRUE(matcher.Match(guid.c_str(), context));
  int positions = 0;
  // Skips the bracket at each end and the four dashes, leaving 8+4+4+4+12 = 32 positions.
  for (std::size_t i = 1; i + 1 < guid.size(); ++i) {
    if (guid[i] == L'-') {
      continue;
    }
    ++positions;
    // The last replacement is a non-ASCII letter, which \a must refuse just like punctuation and
    // space.
    for (const wchar_t replacement : {L'-', L'_', L' ', L'\u00e4'}) {
      std::wstring changed = guid;
      changed[i] = replacement;
      EXPECT_FALSE(matcher.Match(changed.c_str(), context)) << "position " << i;
    }
  }
  EXPECT_EQ(positions, 32);
}

// The open points of the language, decided one way each.
TEST(PatternMatcherTest, QuotedRunAbbreviationTakesDoubleQuotesOnly) {
  // \q matches a run that opens and closes with a double quote; single quotes do not count. An
  // empty pair "" is a 2-unit match, and \q+ chains two quoted runs to cover all 6 units.
  ExpectOutcomes({{LR"(\q)", L"say \"hi\"", "4-8"},
                  {LR"(\q)", L"say 'hi'", "nomatch"},
                  {LR"(\q)", L"\"\"", "0-2"},
                  {LR"(\q+)", L"\"a\"\"b\"", "0-6"}},
                 kSensitive);
}

TEST(PatternMatcherTest, TrailingLoneBackslashIsLiteral) {
  // A backslash with nothing after it matches a backslash, so "a\\" in C++ source (pattern a\)
  // needs both units.
  ExpectOutcomes({{L"a\\", L"xa\\", "1-3"}, {L"a\\", L"a", "nomatch"}, {L"\\", L"\\", "0-1"}},
                 kSensitive);
}

TEST(PatternMatcherTest, BackReferenceInsideItsOwnGroupMatchesEmpty) {
  // A back-reference inside its own still-open group matches the empty string. In "{a\0}b" on
  // "aab", start 0 takes 'a' and an empty \0, then fails on 'a' against b, so the match is found
  // from 1 as 1-3.
  ExpectOutcomes({{LR"({a\0}b)", L"ab", "0-2"},
                  {LR"({a\0}b)", L"aab", "1-3"},
                  {LR"(({a\0}b)*c)", L"ababc", "0-5"},
                  {LR"({a{b\0}})", L"ab", "0-2"}},
                 kSensitive);
}

TEST(PatternMatcherTest, StackThatCannotGrowEndsWithNoMatch) {
  // "^(ab)*c" over 2500 repetitions of "ab" plus 'c' needs a stack that grows with the subject.
  // The unbounded context ends at 5001 = 2500 × 2 + 1.
  PatternMatcher matcher;
  ASSERT_EQ(matcher.Parse(L"^(ab)*c", kSensitive), ParseError::NoError);
  std::wstring subject;
  for (int i = 0; i < 2500; ++i) {
    subject += L"ab";
  }
  subject += L"c";
  MatchContext unlimited;
  EXPECT_TRUE(matcher.Match(subject.c_str(), unlimited));
  EXPECT_EQ(unlimited.MatchEnd(), 5001u);
  // A context given 1000 as its bound cannot grow far enough for that subject. Match reports
  // false, not an error, and the same context still handles a short subject.
  MatchContext limited(1000);
  EXPECT_FALSE(matcher.Match(subject.c_str(), limited));
  EXPECT_TRUE(matcher.Match(L"ababc", limited)) << "a short run still fits";
}

// An item marked non-empty that can still match nothing (an empty group, a
// look-ahead) must neither spin nor grow the stack without end when it is
// repeated and backtracked into.
TEST(PatternMatcherTest, RepeatedEmptyMatchesTerminate) {
  // Each pattern repeats an item that is allowed through the empty-repeat check yet can consume
  // nothing: an empty group, a look-ahead, or a reference to an empty capture.
  PatternMatcher matcher;
  // One context with a bound of 100000 serves every row, so a loop that kept pushing state would
  // end with false instead of growing without end.
  MatchContext context(100000);
  const struct {
    const wchar_t* pattern;
    const wchar_t* subject;
    bool matches;
  } cases[] = {
      {L"(a|{})*b", L"acab", true},       {L"^(a|{})*b", L"ac", false},
      {L"(a|())*?b", L"acab", true},      {L"^(a|!x)*?b", L"aac", false},
      {L"^{}*?b", L"a", false},           {L"(!a)+?b", L"ac", false},
      {LR"({}(x|\0)*?y)", L"xxz", false},
  };
  // Parse is asserted per row, so a pattern that stops compiling is reported apart from a wrong
  // match result.
  for (const auto& c : cases) {
    ASSERT_EQ(matcher.Parse(c.pattern, kSensitive), ParseError::NoError) << Printable(c.pattern);
    EXPECT_EQ(matcher.Match(c.subject, context), c.matches) << Printable(c.pattern);
  }
}

// There is no surrogate-pair handling: '.' and sets take one UTF-16 unit.
TEST(PatternMatcherTest, UnitsNotCharacters) {
  // A high and a low surrogate followed by the terminating zero, written as raw units so the pair
  // stays two units whatever the width of wchar_t.
  const wchar_t pair[] = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), 0};
  // Two '.' items are needed to cover the pair and one alone fails, while the surrogate range
  // takes both units separately.
  ExpectOutcomes(
      {{L"^..$", pair, "0-2"}, {L"^.$", pair, "nomatch"}, {L"[\xD800-\xDFFF]+", pair, "0-2"}},
      kSensitive);
}

} // namespace
