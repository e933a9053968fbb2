/*
 * Turns uploaded report files into machine ids and name-value data. A scan report is scanned for
 * start tags only, with no nesting tracked: each Item tag's attributes become one item, with
 * entities decoded. A profile report is first converted to UTF-8 if it carries a byte-order mark,
 * then read line by line for keys in sections named PROFILE.
 */
#include "UploadContent.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

namespace {

// For example, 0xE9 yields 0xC3 then 0xA9.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':' ||
         c == '-';
}

// The text an entity stands for, from what lies between '&' and ';': the
// five named ones and numeric references. None for anything else.
std::optional<std::string> EntityText(const std::string& name) {
  static const std::map<std::string, std::string> named = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  if (const auto found = named.find(name); found != named.end())
    return found->second;
  // The eight-character limit keeps stoul within range: at most six hex or seven decimal digits.
  // Only a lowercase 'x' selects hex, so "#X41" fails the digit check.
  if (name.size() < 2 || name.size() > 8 || name[0] != '#')
    return std::nullopt;
  const bool hex = name[1] == 'x';
  const std::string digits = name.substr(hex ? 2 : 1);
  const auto isDigit = [hex](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return hex ? std::isxdigit(byte) != 0 : std::isdigit(byte) != 0;
  };
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
    return std::nullopt;
  const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
  // Zero, values past U+10FFFF and surrogates are refused, and the entity is then left as written.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return std::nullopt;
  std::string text;
  AppendUtf8(text, static_cast<uint32_t>(code));
  return text;
}

// Replaces entities; an unknown or malformed one stays as written.
std::string DecodeEntities(const std::string& text) {
  std::string decoded;
  size_t at = 0;
  for (size_t amp; (amp = text.find('&', at)) != std::string::npos;) {
    decoded.append(text, at, amp - at);
    const size_t semicolon = text.find(';', amp);
    // With no later ';' or an unknown name, only the '&' is emitted and scanning resumes just
    // after it. So "a&lt;b" gives "a<b", while "&foo;" is kept as written.
    const auto replacement = semicolon == std::string::npos
                                 ? std::nullopt
                                 : EntityText(text.substr(amp + 1, semicolon - amp - 1));
    decoded += replacement ? *replacement : "&";
    at = replacement ? semicolon + 1 : amp + 1;
  }
  decoded.append(text, at);
  return decoded;
}

struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
};

// Reads a start tag from `at`, just past its '<', up to its end; moves `at`
// past what was read. None when no start tag is there.
std::optional<Element> ReadStartTag(const std::string& text, size_t& at) {
  const auto skipSpace = [&] {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
      ++at;
  };
  const auto readName = [&] {
    const size_t first = at;
    while (at < text.size() && IsNameCharacter(text[at]))
      ++at;
    return text.substr(first, at - first);
  };
  // A closing tag, "<?" or "<!" gives an empty name and so no element.
  Element element{readName(), {}};
  if (element.name.empty())
    return std::nullopt;
  for (;;) {
    skipSpace();
    if (at >= text.size())
      return std::nullopt;
    // `at` is left on the '>' or '/', not past it.
    if (text[at] == '>' || text.compare(at, 2, "/>") == 0)
      return element;
    const std::string name = readName();
    skipSpace();
    if (name.empty() || at >= text.size() || text[at] != '=')
      return std::nullopt;
    ++at;
    skipSpace();
    if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
      return std::nullopt;
    const size_t close = text.find(text[at], at + 1);
    if (close == std::string::npos)
      return std::nullopt;
    // emplace keeps the first of duplicate attribute names.
    element.attributes.emplace(name, DecodeEntities(text.substr(at + 1, close - at - 1)));
    at = close + 1;
  }
}

// UTF-16 little-endian text, without its byte-order mark, as UTF-8.
std::string Utf16ToUtf8(const std::string& bytes) {
  std::string out;
  // A trailing odd byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1])
                                                               << 8;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t low =
          static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        // For example, 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

std::string Trimmed(const std::string& text) {
  // Only spaces and tabs are trimmed. The '\r' is removed by the caller.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

} // namespace

std::string UploadKind(int kind) {
  switch (kind) {
  case kScanUploadKind:
    return "scan report";
  case kProfileUploadKind:
    return "profile report";
  }
  // For example, kind 3 gives "upload kind 3".
  return "upload kind " + std::to_string(kind);
}

ScanContent ReadScanReport(const std::string& document) {
  ScanContent content;
  for (size_t at = 0; (at = document.find('<', at)) != std::string::npos;) {
    ++at;
    const std::optional<Element> element = ReadStartTag(document, at);
    // After a failed tag, the search resumes from wherever ReadStartTag stopped.
    if (!element)
      continue;
    if (element->name == "Item") {
      content.items.push_back(element->attributes);
    } else if (content.machine.empty()) {
      if (const auto uuid = element->attributes.find("uuid"); uuid != element->attributes.end())
        content.machine = uuid->second;
    }
  }
  return content;
}

ProfileContent ReadProfileReport(const std::string& file) {
  std::string text;
  if (file.starts_with("\xFF\xFE"))
    text = Utf16ToUtf8(file.substr(2));
  else if (file.starts_with("\xEF\xBB\xBF"))
    text = file.substr(3);
  else
    text = file;

  ProfileContent content;
  bool inProfile = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    line = Trimmed(line);
    if (line.starts_with('[')) {
      const size_t close = line.find(']');
      // A header with no ']' turns section reading off, and the name is compared without regard to
      // case.
      inProfile = close != std::string::npos && SameName(line.substr(1, close - 1), "PROFILE");
      continue;
    }
    const size_t equals = line.find('=');
    // Lines without '=' are skipped, as are lines outside a PROFILE section and ';' comments.
    if (!inProfile || equals == std::string::npos || line.starts_with(';'))
      continue;
    const std::string key = Trimmed(line.substr(0, equals));
    const std::string value = Trimmed(line.substr(equals + 1));
    // The key is matched without regard to case. A later UUID line overrides an earlier one, and
    // values from every PROFILE section are collected.
    if (SameName(key, "UUID"))
      content.machine = value;
    else if (!key.empty())
      content.values.emplace_back(key, value);
  }
  return content;
}
