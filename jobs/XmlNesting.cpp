#include "jobs/XmlNesting.h"

#include "platform/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quillmark {

namespace {

constexpr size_t kEnd = std::string_view::npos;

// A reading of the text as the parser does it, which stops (returns kEnd)
// wherever the parser would report an error.
class NestingReader {
public:
  NestingReader(std::string_view text, bool utf8AfterDeclaration)
      : text_(text), utf8AfterDeclaration_(utf8AfterDeclaration) {}

  size_t Deepest() {
    size_t at = 0;
    if (StartsWith(0, "\xEF\xBB\xBF")) {
      utf8_ = true;
      encodingSettled_ = true;
    }
    at = SkipSpace(at);
    size_t depth = 0;
    size_t deepest = 0;
    while (at < text_.size()) {
      if (depth > 0) {
        if (Byte(at) != '<') {
          // Text runs to the next "<", which a multi-byte character may
          // step over.
          at = ReadUntil(SkipSpace(at), "<");
          if (at != kEnd)
            --at;
          continue;
        }
        if (StartsWith(at, "</")) {
          // The end tag closes the element, or the parser stops.
          --depth;
          at = Find(at, ">");
          if (at != kEnd)
            at = SkipSpace(at + 1);
          continue;
        }
      } else if (Byte(at) != '<') {
        break; // the document's own level holds nothing but nodes
      }
      bool opened = false;
      at = ReadNode(at, depth == 0, opened);
      if (opened)
        deepest = std::max(deepest, ++depth);
      if (at != kEnd)
        at = SkipSpace(at);
    }
    return deepest;
  }

private:
  unsigned char Byte(size_t at) const {
    return at < text_.size() ? static_cast<unsigned char>(text_[at]) : 0;
  }

  static bool IsSpace(unsigned char c) { return c < 128 && std::isspace(c); }
  static bool IsNameStart(unsigned char c) { return c >= 127 || std::isalpha(c) || c == '_'; }
  static bool IsNameChar(unsigned char c) {
    return c >= 127 || std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
  }

  bool StartsWith(size_t at, std::string_view prefix, bool ignoreCase = false) const {
    if (at > text_.size() || text_.size() - at < prefix.size())
      return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      unsigned char a = Byte(at + i);
      unsigned char b = static_cast<unsigned char>(prefix[i]);
      if (ignoreCase) {
        a = AsciiLower(a);
        b = AsciiLower(b);
      }
      if (a != b)
        return false;
    }
    return true;
  }

  size_t Find(size_t at, std::string_view what) const { return text_.find(what, at); }

  size_t SkipSpace(size_t at) const {
    while (at < text_.size()) {
      if (utf8_ && (StartsWith(at, "\xEF\xBB\xBF") || StartsWith(at, "\xEF\xBF\xBE") ||
                    StartsWith(at, "\xEF\xBF\xBF")))
        at += 3;
      else if (IsSpace(Byte(at)))
        ++at;
      else
        break;
    }
    return at;
  }

  // One character as the parser steps over it: in UTF-8 a lead byte takes
  // its followers with it, whatever they are.
  size_t CharLength(size_t at) const {
    if (!utf8_)
      return 1;
    const unsigned char c = Byte(at);
    if (c >= 0xC2 && c <= 0xDF)
      return 2;
    if (c >= 0xE0 && c <= 0xEF)
      return 3;
    if (c >= 0xF0 && c <= 0xF4)
      return 4;
    return 1;
  }

  // The position just after `end`, reading character by character.
  size_t ReadUntil(size_t at, std::string_view end) const {
    while (at < text_.size() && !StartsWith(at, end))
      at += CharLength(at);
    return at < text_.size() ? at + end.size() : kEnd;
  }

  size_t ReadName(size_t at) const {
    if (!IsNameStart(Byte(at)))
      return kEnd;
    while (IsNameChar(Byte(at)))
      ++at;
    return at;
  }

  // name = value, quoted or not. Returns the position after it.
  size_t ReadAttribute(size_t at) const {
    at = ReadName(SkipSpace(at));
    if (at == kEnd)
      return kEnd;
    at = SkipSpace(at);
    if (Byte(at) != '=')
      return kEnd;
    at = SkipSpace(at + 1);
    const unsigned char quote = Byte(at);
    if (quote == '"' || quote == '\'')
      return ReadUntil(at + 1, quote == '"' ? "\"" : "'");
    while (at < text_.size() && !IsSpace(Byte(at)) && Byte(at) != '/' && Byte(at) != '>') {
      if (Byte(at) == '"' || Byte(at) == '\'')
        return kEnd;
      ++at;
    }
    return at < text_.size() ? at : kEnd;
  }

  size_t ReadDeclaration(size_t at, bool atDocumentLevel) {
    at += 5;
    while (at < text_.size()) {
      if (Byte(at) == '>') {
        // The first declaration of the document fixes its encoding; both
        // outcomes are read, each by its own reader.
        if (atDocumentLevel && !encodingSettled_) {
          encodingSettled_ = true;
          utf8_ = utf8AfterDeclaration_;
        }
        return at + 1;
      }
      at = SkipSpace(at);
      if (StartsWith(at, "version", true) || StartsWith(at, "encoding", true) ||
          StartsWith(at, "standalone", true)) {
        at = ReadAttribute(at);
        if (at == kEnd)
          return kEnd;
      } else {
        while (at < text_.size() && Byte(at) != '>' && !IsSpace(Byte(at)))
          ++at;
      }
    }
    return kEnd;
  }

  size_t ReadElementTag(size_t at, bool& opened) const {
    at = ReadName(at + 1);
    while (at != kEnd && at < text_.size()) {
      at = SkipSpace(at);
      if (Byte(at) == '/')
        return Byte(at + 1) == '>' ? at + 2 : kEnd;
      if (Byte(at) == '>') {
        opened = true;
        return at + 1;
      }
      at = ReadAttribute(at);
    }
    return kEnd;
  }

  size_t ReadNode(size_t at, bool atDocumentLevel, bool& opened) {
    if (StartsWith(at, "<?xml", true))
      return ReadDeclaration(at, atDocumentLevel);
    if (StartsWith(at, "<!--"))
      return ReadUntilRaw(at + 4, "-->");
    if (StartsWith(at, "<![CDATA["))
      return ReadUntilRaw(at + 9, "]]>");
    if (!StartsWith(at, "<!") && IsNameStart(Byte(at + 1)))
      return ReadElementTag(at, opened);
    return ReadUntilRaw(at, ">");
  }

  // Comments, sections and unknown nodes are read byte by byte.
  size_t ReadUntilRaw(size_t at, std::string_view end) const {
    const size_t found = Find(at, end);
    return found == kEnd ? kEnd : found + end.size();
  }

  std::string_view text_;
  bool utf8AfterDeclaration_;
  bool utf8_ = false;
  bool encodingSettled_ = false;
};

} // namespace

size_t XmlNestingDepth(std::string_view text) {
  return std::max(NestingReader(text, true).Deepest(), NestingReader(text, false).Deepest());
}

} // namespace quillmark
