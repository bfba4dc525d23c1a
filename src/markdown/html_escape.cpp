/*
 * Escapes text for HTML, screens and percent-encodes URLs, builds wiki-link hrefs, and decodes
 * character references and backslash escapes. The escapers append each run of ordinary bytes with
 * one call whenever a byte needing work appears, so output grows linearly. WikiHref runs its href
 * through encodePath and then sanitizeURL. AppendUnescaped calls MatchEntity, which writes the
 * decoded text straight into the caller's buffer.
 */
#include "markdown/html_escape.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <utf8proc.h>

#include "markdown/ast.h"

namespace kiv::markdown {

namespace {

// A 256-entry table lets escapeHTML test any byte with one index; callers index it by unsigned
// char, so bytes of 0x80 and up stay in range.
constexpr std::array<bool, 256> specialTable() {
  std::array<bool, 256> t{};
  t['&'] = t['<'] = t['>'] = t['"'] = t['\''] = true;
  return t;
}
constexpr std::array<bool, 256> special = specialTable();

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Strips ASCII blanks from both ends; an all-blank input gives an empty view.
std::string_view trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

void escapeHTML(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!special[c]) continue;
    // Flushes the pending run of ordinary bytes before the entity replaces the special one.
    out.append(text.data() + start, i - start);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Only the apostrophe is left among the five special bytes.
      default: out += "&#39;"; break;
    }
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

std::string escapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escapeHTML(out, text);
  return out;
}

std::string sanitizeURL(std::string_view url) {
  std::string_view trimmed = trim(url);
  // Only the first few significant bytes matter for the scheme test; ASCII
  // control characters and spaces are dropped as browsers do. Lower-casing
  // ASCII is enough: none of the prefixes has a letter whose case mapping
  // leaves ASCII.
  std::string probe;
  // Sixteen kept bytes cover the longest prefix, "data:text/html" (14). For " Java\tScript:alert",
  // the probe is "javascript:alert", which is blocked.
  for (std::size_t i = 0; i < trimmed.size() && probe.size() < 16; ++i) {
    unsigned char c = static_cast<unsigned char>(trimmed[i]);
    if (c <= 0x20) continue;
    probe += lower(static_cast<char>(c));
  }
  for (std::string_view bad : {"javascript:", "vbscript:", "data:text/html", "file://"}) {
    if (probe.starts_with(bad)) return "#blocked-url";
  }
  // The trimmed input is returned, not the probe, so inner blanks and case are kept.
  return std::string(trimmed);
}

bool isExternal(std::string_view dest) {
  for (std::string_view p : {"http://", "https://", "mailto:", "ftp://"}) {
    if (startsWithFold(dest, p)) return true;
  }
  return false;
}

void encodePath(std::string& out, std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : path) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                (c != 0 && std::strchr("-_.~/#?=&:+,()", c) != nullptr);
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

std::string WikiHref(std::string_view target, std::string_view section, std::string_view ext) {
  std::string href;
  if (!target.empty()) {
    std::string name(target);
    // With ext ".md", "note" becomes "note.md", while "a.b" is left unchanged.
    if (name.find('.') == std::string::npos && !ext.empty()) name += ext;
    encodePath(href, name);
    if (!section.empty()) {
      href += '#';
      href += Slug(section);
    }
  } else {
    href += '#';
    if (!section.empty()) href += Slug(section);
  }
  return sanitizeURL(href);
}

size_t MatchEntity(std::string_view s, size_t i, std::string* out) {
  size_t k = i + 1;
  if (k >= s.size()) return 0;
  if (s[k] == '#') {
    ++k;
    bool hex = k < s.size() && (s[k] == 'x' || s[k] == 'X');
    if (hex) ++k;
    size_t b = k;
    uint32_t cp = 0;
    // This caps the digits at 6 hex or 7 decimal, so cp cannot overflow. "&#x41;" gives cp 0x41
    // and a length of 6.
    const size_t most = hex ? 6 : 7;
    while (k < s.size() && k - b < most) {
      char c = s[k];
      int d = c >= '0' && c <= '9' ? c - '0'
              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
              : -1;
      if (d < 0) break;
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      ++k;
    }
    // At least one digit is needed, with ';' right after the last. "&#;" and "&#12345678;" both
    // give 0.
    if (k == b || k >= s.size() || s[k] != ';') return 0;
    if (out != nullptr) {
      // Zero and invalid code points are written as U+FFFD.
      if (cp == 0 || !utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(cp))) cp = 0xFFFD;
      utf8proc_uint8_t buf[4];
      auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
      out->append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    return k + 1 - i;
  }
  size_t b = k;
  // A name is up to 32 ASCII letters or digits.
  while (k < s.size() && k - b < 32 &&
         ((s[k] >= 'a' && s[k] <= 'z') || (s[k] >= 'A' && s[k] <= 'Z') || (s[k] >= '0' && s[k] <= '9')))
    ++k;
  if (k == b || k >= s.size() || s[k] != ';') return 0;
  std::string_view text = LookupEntity(s.substr(b, k - b));
  if (text.empty()) return 0;
  if (out != nullptr) out->append(text);
  return k + 1 - i;
}

void AppendUnescaped(std::string& out, std::string_view s) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      unsigned char n = static_cast<unsigned char>(s[i + 1]);
      if ((n >= 0x21 && n <= 0x2F) || (n >= 0x3A && n <= 0x40) || (n >= 0x5B && n <= 0x60) ||
          (n >= 0x7B && n <= 0x7E)) {
        out.append(s.data() + start, i - start);
        out += static_cast<char>(n);
        // Skips the escaped byte and restarts the pending run after it: "\*" appends "*".
        start = ++i + 1;
      }
    } else if (c == '&') {
      // If no reference matches, resizing back to mark drops the pending run just appended. That
      // run, with the '&', is copied again later.
      size_t mark = out.size();
      out.append(s.data() + start, i - start);
      size_t len = MatchEntity(s, i, &out);
      if (len == 0) {
        out.resize(mark);
        continue;
      }
      // Moves i onto the ';', so the loop's ++i continues just past the reference.
      i += len - 1;
      start = i + 1;
    }
  }
  out.append(s.data() + start, s.size() - start);
}

}  // namespace kiv::markdown
