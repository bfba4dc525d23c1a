#include "markdown/html_escape.h"

#include <array>
#include <cstring>

namespace kiv::markdown {

namespace {

constexpr std::array<bool, 256> specialTable() {
  std::array<bool, 256> t{};
  t['&'] = t['<'] = t['>'] = t['"'] = t['\''] = true;
  return t;
}
constexpr std::array<bool, 256> special = specialTable();

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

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
    out.append(text.data() + start, i - start);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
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
  for (std::size_t i = 0; i < trimmed.size() && probe.size() < 16; ++i) {
    unsigned char c = static_cast<unsigned char>(trimmed[i]);
    if (c <= 0x20) continue;
    probe += lower(static_cast<char>(c));
  }
  for (std::string_view bad : {"javascript:", "vbscript:", "data:text/html", "file://"}) {
    if (probe.starts_with(bad)) return "#blocked-url";
  }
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

}  // namespace kiv::markdown
