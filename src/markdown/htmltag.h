// Internal to the Markdown engine: the grammar of angle autolinks and raw
// HTML (tags, comments, processing instructions, declarations, CDATA),
// shared by the inline parser (bytes) and the source highlighter (code
// points). Only ASCII matters to it, so it reads any sequence of unsigned
// characters with size() and [].
#pragma once

#include <cstddef>
#include <string_view>

namespace kiv::markdown::htmltag {

inline constexpr size_t npos = static_cast<size_t>(-1);

template <class C>
bool letter(C c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
template <class C>
bool alnum(C c) {
  return letter(c) || (c >= '0' && c <= '9');
}

// A URI autolink's text at i (after '<'): a scheme of 2 to 32 characters,
// ':', then anything but blanks, controls and angle brackets; its length up
// to the '>', or 0.
template <class S>
size_t uriLength(const S& s, size_t i) {
  size_t k = i;
  if (k >= s.size() || !letter(s[k])) return 0;
  while (k < s.size() && k - i <= 32 && (alnum(s[k]) || s[k] == '+' || s[k] == '.' || s[k] == '-')) ++k;
  if (k - i < 2 || k - i > 32 || k >= s.size() || s[k] != ':') return 0;
  for (++k; k < s.size(); ++k) {
    auto c = s[k];
    if (c == '>') return k - i;
    if (static_cast<unsigned long>(c) <= ' ' || c == '<' || c == 0x7F) return 0;
  }
  return 0;
}

// An e-mail autolink's text at i (the address grammar of HTML forms); its
// length up to the '>', or 0.
template <class S>
size_t emailLength(const S& s, size_t i) {
  static constexpr std::string_view localExtra = ".!#$%&'*+/=?^_`{|}~-";
  auto local = [](auto c) {
    return alnum(c) || (c > 0 && c < 0x80 && localExtra.find(static_cast<char>(c)) != npos);
  };
  size_t k = i;
  while (k < s.size() && local(s[k])) ++k;
  if (k == i || k >= s.size() || s[k] != '@') return 0;
  ++k;
  for (;;) {
    size_t b = k;
    while (k < s.size() && k - b < 63 && (alnum(s[k]) || s[k] == '-')) ++k;
    if (k == b || s[b] == '-' || s[k - 1] == '-') return 0;
    if (k < s.size() && s[k] == '.') {
      ++k;
      continue;
    }
    return k < s.size() && s[k] == '>' ? k - i : 0;
  }
}

// Blanks with at most one line feed among them.
template <class S>
size_t skipSpace(const S& s, size_t k) {
  bool nl = false;
  while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || (s[k] == '\n' && !nl))) {
    if (s[k] == '\n') nl = true;
    ++k;
  }
  return k;
}

// The length of the raw HTML at s[i] == '<', or 0. find(end, from) gives the
// position of the next occurrence of the ASCII text end at or after from,
// or npos; callers memoise it. Tags and attributes cannot hold '<' outside
// quoted values and closers are found through find, so scanning every '<'
// of a text stays linear.
template <class S, class Find>
size_t rawHTMLLength(const S& s, size_t i, Find&& find) {
  const size_t n = s.size();
  auto closedBy = [&](std::string_view end, size_t from) -> size_t {
    size_t c = find(end, from);
    return c == npos ? 0 : c + end.size() - i;
  };
  auto startsWith = [&](size_t at, std::string_view p) {
    if (n - at < p.size()) return false;
    for (size_t k = 0; k < p.size(); ++k)
      if (s[at + k] != static_cast<unsigned char>(p[k])) return false;
    return true;
  };
  if (i + 1 >= n) return 0;
  auto c = s[i + 1];
  if (c == '!') {
    if (startsWith(i, "<!--")) {
      if (startsWith(i + 4, ">")) return 5;
      if (startsWith(i + 4, "->")) return 6;
      return closedBy("-->", i + 4);
    }
    if (startsWith(i, "<![CDATA[")) return closedBy("]]>", i + 9);
    if (i + 2 < n && letter(s[i + 2])) return closedBy(">", i + 3);
    return 0;
  }
  if (c == '?') return closedBy("?>", i + 2);
  size_t k = i + 1;
  if (c == '/') {
    ++k;
    if (k >= n || !letter(s[k])) return 0;
    while (k < n && (alnum(s[k]) || s[k] == '-')) ++k;
    k = skipSpace(s, k);
    return k < n && s[k] == '>' ? k + 1 - i : 0;
  }
  if (!letter(c)) return 0;
  while (k < n && (alnum(s[k]) || s[k] == '-')) ++k;
  for (;;) {
    size_t w = skipSpace(s, k);
    if (w >= n) return 0;
    if (s[w] == '>') return w + 1 - i;
    if (s[w] == '/') return w + 1 < n && s[w + 1] == '>' ? w + 2 - i : 0;
    // An attribute needs blank space before its name.
    auto a = s[w];
    if (w == k || !(letter(a) || a == '_' || a == ':')) return 0;
    k = w + 1;
    while (k < n && (alnum(s[k]) || s[k] == '_' || s[k] == '.' || s[k] == ':' || s[k] == '-')) ++k;
    size_t e = skipSpace(s, k);
    if (e >= n || s[e] != '=') continue;
    size_t v = skipSpace(s, e + 1);
    if (v >= n) return 0;
    if (s[v] == '"' || s[v] == '\'') {
      size_t q = find(s[v] == '"' ? "\"" : "'", v + 1);
      if (q == npos) return 0;
      k = q + 1;
      continue;
    }
    k = v;
    while (k < n) {
      auto u = s[k];
      if (static_cast<unsigned long>(u) <= ' ' || u == '"' || u == '\'' || u == '=' || u == '<' || u == '>' ||
          u == '`')
        break;
      ++k;
    }
    if (k == v) return 0;
  }
}

}  // namespace kiv::markdown::htmltag
