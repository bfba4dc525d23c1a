// Documents written with their cursor and selection marked. The default
// marks are "¦" for the cursor and "«" for the anchor when something is
// selected, since Markdown uses "|" and "^" itself; tables of plain-text
// edits may choose those instead.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "doc.h"

namespace kiv::editor::marked {

struct Marked {
  std::string text;
  Pos cursor, anchor;
};

struct Marks {
  char32_t cursor, anchor;
};
inline constexpr Marks kMarks{U'\u00A6', U'\u00AB'};

inline Marked parse(std::string_view s, Marks mk = kMarks) {
  Marked m;
  Pos at;
  bool anchor = false;
  for (size_t i = 0; i < s.size();) {
    size_t from = i;
    char32_t r = buffer::DecodeRune(s, i);
    if (r == mk.cursor) {
      m.cursor = at;
    } else if (r == mk.anchor) {
      m.anchor = at;
      anchor = true;
    } else {
      m.text.append(s.substr(from, i - from));
      at = r == '\n' ? Pos{at.Line + 1, 0} : Pos{at.Line, at.Col + 1};
    }
  }
  if (!anchor) m.anchor = m.cursor;
  return m;
}

inline std::string show(const View& v, Marks mk = kMarks) {
  std::string out;
  for (int64_t n = 0; n < v.Buf->LineCount(); ++n) {
    if (n) out += '\n';
    buffer::LineView l = v.Buf->LineRunes(n);
    for (int64_t c = 0; c <= l.size(); ++c) {
      if (v.HasSelection() && v.Anchor == Pos{n, c}) buffer::AppendRune(out, mk.anchor);
      if (v.Cursor == Pos{n, c}) buffer::AppendRune(out, mk.cursor);
      if (c < l.size()) l.Sub(c, c + 1).AppendUtf8(out);
    }
  }
  return out;
}

// The text without its marks, as the buffer holds it.
inline std::string plain(std::string_view s) { return parse(s).text; }

inline std::string lines(const buffer::Buffer& b) {
  std::string out;
  for (int64_t n = 0; n < b.LineCount(); ++n) out += (n ? "\n" : "") + b.LineText(n);
  return out;
}

struct MarkedDoc : Doc {
  explicit MarkedDoc(std::string_view m, Options o = Options(), Marks mk = kMarks) : Doc(parse(m, mk).text, 80, 24, o) {
    Marked p = parse(m, mk);
    view.Cursor = p.cursor;
    view.Anchor = p.anchor;
    // Every command of a test is its own undo step.
    buf->SetUndoClock([this] { return now += std::chrono::seconds(5); });
  }
  std::chrono::steady_clock::time_point now;
};

}  // namespace kiv::editor::marked
