/*
 * Helpers for typed text: trimming ASCII white space, lower-casing each code point through
 * utf8proc, expanding a leading "~" in paths, recognising note files by extension, and making
 * paths absolute.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include <utf8proc.h>

#include "sys/file.h"
#include "term/utf8.h"
#include "ui/util.h"

namespace kiv::ui {

std::string_view trimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string foldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t r = term::DecodeRune(s, i);
    term::AppendRune(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r))));
  }
  return out;
}

std::string expandPath(std::string_view text) {
  std::string_view t = trimSpace(text);
  while (!t.empty() && t.front() == '"') t.remove_prefix(1);
  while (!t.empty() && t.back() == '"') t.remove_suffix(1);
  // Only "~" alone or followed by a slash or backslash expands, so "~user/x" stays as typed. When
  // the home folder is unknown, the path is returned trimmed but otherwise untouched.
  if (t == "~" || (t.size() > 1 && t[0] == '~' && (t[1] == '/' || t[1] == '\\'))) {
    std::string home = sys::HomeDir();
    if (home.empty()) return std::string(t);
    // Covers "~" and "~/", which both become the home folder itself. "~/notes" becomes home joined
    // with "notes".
    if (t.size() <= 2) return home;
    return sys::Join(home, t.substr(2));
  }
  return std::string(t);
}

bool isMarkdownPath(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder, so "a.d/readme" has no extension. The
  // extension is lower-cased before comparing, so ".MD" matches.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return false;
  std::string ext(path.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* e : {".md", ".markdown", ".mdown", ".mkd", ".mkdn", ".mdx", ".txt", ".text", ".qmd", ".rmd"}) {
    if (ext == e) return true;
  }
  return false;
}

std::string absPath(std::string_view path) {
  auto a = sys::Abs(path);
  if (!a) return std::string(path);
  return sys::CleanPath(*a);
}

}  // namespace kiv::ui
