/*
 * Turns fenced code into escaped HTML with recognised tokens wrapped in class spans, picking a
 * scanner by the language definition's style. Each scanner walks the code once, left to right,
 * handing ranges to an emitter that writes the untouched bytes between tokens as escaped plain
 * text just before the next token. Ranges must arrive in increasing order, and each scanner ends
 * with flushTo on the code's length to write the tail.
 */
#include "markdown/codehl.h"

#include <algorithm>
#include <array>

#include "markdown/html_escape.h"
#include "markdown/langs.h"

namespace kiv::markdown {

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// `$`, letters, `_` and every byte of a multi-byte sequence: identifiers
// never end inside a code point.
bool isWordStart(unsigned char c) { return c == '$' || c == '_' || isLetter(c) || c >= 0x80; }
bool isWordByte(unsigned char c) { return isWordStart(c) || isDigit(c); }
bool isTagName(unsigned char c) { return isWordByte(c) || c == '-' || c == ':'; }

// Writes the code as a sequence of tokens; the plain text between tokens
// goes out in one piece just before the next token.
class emitter {
 public:
  // Starts with nothing written: plain_ is the first byte of code not yet sent to out.
  emitter(std::string& out, std::string_view code) : out_(out), code_(code) {}

  // Writes code[begin, end) as a token of the class, after any plain text
  // pending before it.
  void token(std::size_t begin, std::size_t end, std::string_view cls) {
    // Pending plain text up to begin goes out first, so the span lands after it in order.
    flushTo(begin);
    if (end > begin) {
      // An empty class writes the bytes escaped with no span; scanCSS uses this to step past a '{'
      // or ':'.
      if (cls.empty()) {
        escapeHTML(out_, code_.substr(begin, end - begin));
      } else {
        out_ += "<span class=\"tok-";
        out_ += cls;
        out_ += "\">";
        escapeHTML(out_, code_.substr(begin, end - begin));
        out_ += "</span>";
      }
    }
    // Set even for an empty range, so token(i, i, …) only flushes up to i.
    plain_ = end;
  }

  // Writes the pending plain text up to pos.
  void flushTo(std::size_t pos) {
    if (pos > plain_) escapeHTML(out_, code_.substr(plain_, pos - plain_));
    if (pos > plain_) plain_ = pos;
  }

  // Where the unwritten text starts; scanCSS passes it as a token's begin to colour everything
  // since the last token.
  std::size_t pending() const { return plain_; }

 private:
  std::string& out_;
  std::string_view code_;
  std::size_t plain_ = 0;
};

std::size_t findOr(std::string_view s, std::string_view what, std::size_t from, std::size_t otherwise) {
  std::size_t at = s.find(what, from);
  return at == std::string_view::npos ? otherwise : at;
}

// End of the number starting at digit i. A 0x, 0b or 0o prefix (either case) takes hex digits and
// underscores; otherwise digits, one fraction and an exponent. Letters after it join as a suffix:
// 1.5e-3f ends at 7.
std::size_t consumeNumber(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  std::size_t j = i;
  if (at(j) == '0' && j + 1 < n &&
      (s[j + 1] == 'x' || s[j + 1] == 'X' || s[j + 1] == 'b' || s[j + 1] == 'B' || s[j + 1] == 'o' ||
       s[j + 1] == 'O')) {
    j += 2;
    while (j < n && (isHex(at(j)) || s[j] == '_')) ++j;
  } else {
    while (j < n && (isDigit(at(j)) || s[j] == '_')) ++j;
    if (j + 1 < n && s[j] == '.' && isDigit(at(j + 1))) {
      ++j;
      while (j < n && (isDigit(at(j)) || s[j] == '_')) ++j;
    }
    // An exponent counts only with a digit after its optional sign; for 2ex the e stays and is
    // then taken by the suffix loop.
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
      std::size_t k = j + 1;
      if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
      if (k < n && isDigit(at(k))) {
        while (k < n && isDigit(at(k))) ++k;
        j = k;
      }
    }
  }
  while (j < n && isWordStart(at(j))) ++j;
  return j;
}

const char* className(wordClass c) {
  switch (c) {
    case wordKw: return "kw";
    case wordTyp: return "typ";
    case wordCn: return "cn";
    case wordBi: return "bi";
    default: return "";
  }
}

// Opening bytes try, in order, line comments, the block comment, string rules, numbers and words;
// the first match consumes its range.
void scanCode(std::string& out, std::string_view code, const langDef& def) {
  // Bytes that may open a token; every other byte is plain and skipped fast.
  std::array<bool, 256> opens{};
  // The first byte of every comment prefix and string opener is read, so each must be non-empty.
  for (std::string_view p : def.lineComments) opens[static_cast<unsigned char>(p[0])] = true;
  if (!def.blockOpen.empty()) opens[static_cast<unsigned char>(def.blockOpen[0])] = true;
  for (const stringRule& r : def.strings) opens[static_cast<unsigned char>(r.open[0])] = true;
  for (unsigned c = 0; c < 256; ++c) {
    if (isWordByte(static_cast<unsigned char>(c))) opens[c] = true;
  }
  for (char c : def.identStart) opens[static_cast<unsigned char>(c)] = true;

  emitter em(out, code);
  const std::size_t n = code.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(code[i]);
    if (!opens[c]) {
      ++i;
      continue;
    }
    std::string_view rest = code.substr(i);
    bool matched = false;
    for (std::string_view p : def.lineComments) {
      if (rest.starts_with(p)) {
        // A line comment stops before the newline, which stays plain.
        std::size_t end = findOr(code, "\n", i, n);
        em.token(i, end, "com");
        i = end;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (!def.blockOpen.empty() && rest.starts_with(def.blockOpen)) {
      std::size_t close = code.find(def.blockClose, i + def.blockOpen.size());
      std::size_t end = close == std::string_view::npos ? n : close + def.blockClose.size();
      em.token(i, end, "com");
      i = end;
      continue;
    }
    for (const stringRule& r : def.strings) {
      if (!rest.starts_with(r.open)) continue;
      std::size_t j = i + r.open.size();
      while (j < n) {
        // An escape byte skips the byte after it, so an escaped closer does not end the string.
        if (r.escape != 0 && code[j] == r.escape && j + 1 < n) {
          j += 2;
        } else if (code[j] == '\n' && !r.multiline) {
          break;
        } else if (code.substr(j).starts_with(r.close)) {
          j += r.close.size();
          break;
        } else {
          ++j;
        }
      }
      em.token(i, j, r.cls.empty() ? std::string_view("str") : r.cls);
      i = j;
      matched = true;
      break;
    }
    if (matched) continue;
    if (isDigit(c)) {
      // A digit right after a word byte is no new number: in 1a2 the number is 1a and the 2 is
      // skipped.
      if (i == 0 || !isWordByte(static_cast<unsigned char>(code[i - 1]))) {
        std::size_t end = consumeNumber(code, i);
        em.token(i, end, "num");
        i = end;
        continue;
      }
      ++i;
      continue;
    }
    if (isWordStart(c) || def.identStart.find(static_cast<char>(c)) != std::string_view::npos) {
      std::size_t j = i + 1;
      while (j < n && isWordByte(static_cast<unsigned char>(code[j]))) ++j;
      wordClass wc = def.Classify(code.substr(i, j - i));
      if (wc != wordNone) {
        em.token(i, j, className(wc));
      } else {
        // An unclassified word followed by spaces or tabs and then '(' is a function name, as in
        // foo (x); a newline before the '(' breaks it.
        std::size_t k = j;
        while (k < n && (code[k] == ' ' || code[k] == '\t')) ++k;
        if (k < n && code[k] == '(') em.token(i, j, "fn");
      }
      i = j;
      continue;
    }
    ++i;
  }
  em.flushTo(n);
}

// Colours one tag in [begin, end): the '<', an optional '!', '/' or '?' and the name as tag,
// quoted values as str, bare words as attr; '=', blanks and the closing '>' stay plain.
void emitTag(emitter& em, std::string_view code, std::size_t begin, std::size_t end) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(code[k]); };
  std::size_t j = begin + 1;
  if (j < end && (code[j] == '!' || code[j] == '/' || code[j] == '?')) ++j;
  while (j < end && isTagName(at(j))) ++j;
  em.token(begin, j, "tag");
  while (j < end) {
    if (code[j] == '"' || code[j] == '\'') {
      // The search is cut at end, so an unclosed quote stops at the tag's end.
      std::size_t close = code.substr(0, end).find(code[j], j + 1);
      std::size_t e = close == std::string_view::npos ? end : close + 1;
      em.token(j, e, "str");
      j = e;
    } else if (isWordStart(at(j))) {
      std::size_t e = j + 1;
      while (e < end && isTagName(at(e))) ++e;
      em.token(j, e, "attr");
      j = e;
    } else {
      ++j;
    }
  }
}

// Only '<' opens anything: text between tags is skipped to the next '<', and a tag ends at the
// first '>' after it.
void scanMarkup(std::string& out, std::string_view code) {
  emitter em(out, code);
  const std::size_t n = code.size();
  std::size_t i = 0;
  while (i < n) {
    if (code[i] != '<') {
      std::size_t next = code.find('<', i);
      i = next == std::string_view::npos ? n : next;
      continue;
    }
    if (code.substr(i).starts_with("<!--")) {
      std::size_t close = code.find("-->", i + 4);
      std::size_t end = close == std::string_view::npos ? n : close + 3;
      em.token(i, end, "com");
      i = end;
      continue;
    }
    std::size_t close = code.find('>', i);
    if (close == std::string_view::npos) {
      em.token(i, n, "tag");
      i = n;
      continue;
    }
    emitTag(em, code, i, close + 1);
    i = close + 1;
  }
  em.flushTo(n);
}

// The end of a quoted part that opens at `begin`: after the matching quote,
// or the end of the text; a backslash skips the byte after it.
std::size_t quotedEnd(std::string_view s, std::size_t begin, std::size_t end) {
  char q = s[begin];
  std::size_t j = begin + 1;
  while (j < end) {
    if (s[j] == '\\' && j + 1 < end) {
      j += 2;
    } else if (s[j] == q) {
      return j + 1;
    } else {
      ++j;
    }
  }
  return end;
}

// Case-insensitive, so True and NULL match. Words over five bytes are rejected before lowercasing
// into the five-byte buffer.
bool isDataConstant(std::string_view w) {
  if (w.size() > 5) return false;
  char buf[5];
  for (std::size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    buf[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view l(buf, w.size());
  return l == "true" || l == "false" || l == "null" || l == "nil" || l == "none" || l == "yes" || l == "no";
}

void emitDataValue(emitter& em, std::string_view code, std::size_t begin, std::size_t end) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(code[k]); };
  std::size_t k = begin;
  while (k < end) {
    unsigned char c = at(k);
    if (c == '"' || c == '\'') {
      std::size_t e = quotedEnd(code, k, end);
      em.token(k, e, "str");
      k = e;
    } else if (isDigit(c) && (k == begin || (at(k - 1) < 0x80 && !isWordByte(at(k - 1))))) {
      std::size_t e = k;
      while (e < end && (isDigit(at(e)) || code[e] == '+' || code[e] == '-' || code[e] == '.')) ++e;
      em.token(k, e, "num");
      k = e;
    } else if (isWordByte(c)) {
      std::size_t e = k;
      while (e < end && isWordByte(at(e))) ++e;
      if (isDataConstant(code.substr(k, e - k))) em.token(k, e, "cn");
      k = e;
    } else {
      ++k;
    }
  }
}

// Calls fn with [begin, end) of each line, newline included; a last line without one is still
// visited, and empty code gives no call.
template <class Fn>
void forEachLine(std::string_view code, Fn fn) {
  std::size_t i = 0;
  while (i < code.size()) {
    std::size_t nl = code.find('\n', i);
    std::size_t end = nl == std::string_view::npos ? code.size() : nl + 1;
    fn(i, end);
    i = end;
  }
}

void scanData(std::string& out, std::string_view code) {
  emitter em(out, code);
  forEachLine(code, [&](std::size_t begin, std::size_t end) {
    std::size_t j = begin;
    while (j < end && (code[j] == ' ' || code[j] == '\t' || code[j] == '-')) ++j;
    std::size_t t = j;
    while (t < end && (code[t] == ' ' || code[t] == '\t' || code[t] == '\r' || code[t] == '\n')) ++t;
    std::string_view trimmed = code.substr(t, end - t);
    // A line whose text after the dashes starts with '#' or '//' is a comment from j to the line's
    // end.
    if (trimmed.starts_with('#') || trimmed.starts_with("//")) {
      em.token(j, end, "com");
      return;
    }
    // The separator is the first ':' or '=' outside quotes, so in "a:b": 1 the key is the quoted
    // part; the separator itself stays plain.
    std::size_t sep = end;
    for (std::size_t k = j; k < end;) {
      if (code[k] == '"' || code[k] == '\'') {
        k = quotedEnd(code, k, end);
      } else if (code[k] == ':' || code[k] == '=') {
        sep = k;
        break;
      } else {
        ++k;
      }
    }
    if (sep < end) {
      em.token(j, sep, "attr");
      emitDataValue(em, code, sep + 1, end);
    } else {
      // With no separator the whole line is a value, so - true colours true as a constant.
      emitDataValue(em, code, j, end);
    }
  });
  em.flushTo(code.size());
}

void scanDiff(std::string& out, std::string_view code) {
  emitter em(out, code);
  forEachLine(code, [&](std::size_t begin, std::size_t end) {
    std::string_view line = code.substr(begin, end - begin);
    std::string_view cls;
    // File headers are checked before single '+' and '-', so +++ and --- lines are not additions
    // or deletions.
    if (line.starts_with("+++") || line.starts_with("---")) {
      cls = "attr";
    } else if (line.starts_with("@@")) {
      cls = "bi";
    } else if (line.starts_with('+')) {
      cls = "diff-add";
    } else if (line.starts_with('-')) {
      cls = "diff-del";
    } else if (line.starts_with("diff ") || line.starts_with("index ")) {
      cls = "com";
    }
    if (!cls.empty()) em.token(begin, end, cls);
  });
  em.flushTo(code.size());
}

// inBlock marks being inside braces. In a { color: red; } the 'a ' before '{' becomes tag, the '
// color' before ':' becomes attr, and the rest stays plain.
void scanCSS(std::string& out, std::string_view code) {
  emitter em(out, code);
  const std::size_t n = code.size();
  bool inBlock = false;
  std::size_t i = 0;
  while (i < n) {
    char c = code[i];
    if (c == '/' && i + 1 < n && code[i + 1] == '*') {
      std::size_t close = code.find("*/", i + 2);
      std::size_t end = close == std::string_view::npos ? n : close + 2;
      em.token(i, end, "com");
      i = end;
    } else if (c == '"' || c == '\'') {
      std::size_t close = code.find(c, i + 1);
      std::size_t end = close == std::string_view::npos ? n : close + 1;
      em.token(i, end, "str");
      i = end;
    } else if (c == '{') {
      em.token(em.pending(), i, "tag");
      em.token(i, i + 1, {});
      inBlock = true;
      ++i;
    } else if (c == ':' && inBlock) {
      em.token(em.pending(), i, "attr");
      em.token(i, i + 1, {});
      ++i;
    } else if (c == '}') {
      inBlock = false;
      ++i;
    } else {
      ++i;
    }
  }
  em.flushTo(n);
}

}  // namespace

void HighlightCode(std::string& out, std::string_view code, std::string_view lang) {
  const langDef* def = lookupLang(lang);
  if (def == nullptr) {
    escapeHTML(out, code);
    return;
  }
  // Grow geometrically: the caller may append many blocks to one buffer.
  const std::size_t want = out.size() + code.size() + code.size() / 2;
  // The estimate is the current output plus one and a half times the code's size.
  if (want > out.capacity()) out.reserve(std::max(want, 2 * out.capacity()));
  switch (def->style) {
    case styleMarkup: scanMarkup(out, code); break;
    case styleData: scanData(out, code); break;
    case styleDiff: scanDiff(out, code); break;
    case styleCSS: scanCSS(out, code); break;
    default: scanCode(out, code, *def); break;
  }
}

std::string HighlightCode(std::string_view code, std::string_view lang) {
  std::string out;
  HighlightCode(out, code, lang);
  return out;
}

}  // namespace kiv::markdown
