// The Markdown the editor writes for the user: inline markers, headings,
// quotes, lists, task boxes, links and the blocks it inserts.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <utf8proc.h>

#include "editor/actions.h"
#include "editor/view.h"
#include "sys/runes.h"

namespace kiv::editor {
namespace {

// A heading prefix: indent [0, Indent), Level "#", then blanks up to Len.
struct headingPrefix {
  int64_t Indent = 0;
  int Level = 0;
  int64_t Len = 0;
};

std::optional<headingPrefix> parseHeading(const buffer::LineView& l) {
  int64_t n = l.size(), i = 0;
  while (i < n && sys::IsBlank(l[i])) ++i;
  headingPrefix h;
  h.Indent = i;
  while (i < n && l[i] == '#' && i - h.Indent < 7) ++i;
  h.Level = static_cast<int>(i - h.Indent);
  if (h.Level < 1 || h.Level > 6) return std::nullopt;
  if (i < n && !sys::IsBlank(l[i])) return std::nullopt;
  while (i < n && sys::IsBlank(l[i])) ++i;
  h.Len = i;
  return h;
}

int64_t leadingBlanks(const buffer::LineView& l) {
  int64_t i = 0;
  while (i < l.size() && sys::IsBlank(l[i])) ++i;
  return i;
}

bool isBlankLine(const buffer::LineView& l) { return leadingBlanks(l) == l.size(); }

// Whether has holds for every line from first to last that counts, and at
// least one counts: blank lines of a selection of several lines do not.
template <class Has>
bool everyCountedLine(const buffer::Buffer& b, int64_t first, int64_t last, Has has) {
  bool any = false;
  for (int64_t n = first; n <= last; ++n) {
    buffer::LineView l = b.LineRunes(n);
    if (first != last && isBlankLine(l)) continue;
    if (!has(l)) return false;
    any = true;
  }
  return any;
}

std::string text(const buffer::LineView& l, int64_t from, int64_t to) { return l.Sub(from, to).Utf8(); }

// How often c repeats just before col (dir < 0) or from col on (dir > 0).
int64_t runOf(const buffer::LineView& l, int64_t col, int dir, char32_t c) {
  int64_t k = 0;
  if (dir < 0) {
    while (col - k > 0 && l[col - k - 1] == c) ++k;
  } else {
    while (col + k < l.size() && l[col + k] == c) ++k;
  }
  return k;
}

// Whether runs of a and b marker characters on either side of some text
// hold marker. Emphasis stars combine ("***" is bold and italic), so "*"
// needs an odd run or one of three and "**" a run of two or more. Display
// math holds inline math's "$" once over, so taking one off leaves inline
// math rather than wrapping it into "$$$", which is no math at all. Any
// other marker must stand alone, since a longer run is another marker
// ("``" is a wider code span).
bool holds(std::string_view marker, int64_t a, int64_t b) {
  const auto k = static_cast<int64_t>(marker.size());
  if (marker == "*") return (a == 1 || a >= 3) && (b == 1 || b >= 3);
  if (marker == "**") return a >= 2 && b >= 2;
  if (marker == "$") return a == b && (a == 1 || a == 2);
  return a == k && b == k;
}

std::string upper(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    char32_t r = buffer::DecodeRune(s, i);
    buffer::AppendRune(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(r))));
  }
  return out;
}

// A link or image destination as Markdown reads it back: one with a blank,
// an unbalanced parenthesis or a leading "<" goes in angle brackets, inside
// which "<" and ">" are escaped. One the user already put in brackets stays.
std::string destination(std::string_view d) {
  if (d.size() >= 2 && d.front() == '<' && d.back() == '>' &&
      d.substr(1, d.size() - 2).find_first_of("<>") == std::string_view::npos) {
    return std::string(d);
  }
  bool plain = d.empty() || d.front() != '<';
  int depth = 0;
  for (size_t i = 0; i < d.size() && plain; ++i) {
    const char c = d[i];
    if (c == '\\') {
      // A last backslash would escape the closing parenthesis.
      plain = ++i < d.size();
    } else if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      plain = false;
    } else if (c == '(') {
      // Readers give up on parentheses nested deeper than this.
      plain = ++depth <= 32;
    } else if (c == ')') {
      plain = --depth >= 0;
    }
  }
  if (plain && depth == 0) return std::string(d);
  std::string out = "<";
  for (size_t i = 0; i < d.size(); ++i) {
    const char c = d[i];
    // A backslash must not escape the closing bracket or an escape of ours.
    const bool lastOrBracket = i + 1 == d.size() || d[i + 1] == '<' || d[i + 1] == '>';
    if (c == '<' || c == '>' || (c == '\\' && lastOrBracket)) out += '\\';
    out += c;
  }
  return out + ">";
}

}  // namespace

// --- Inline markers ---

void View::toggleInline(std::string_view marker) {
  if (Buf->ReadOnly() || marker.empty()) return;
  const auto k = buffer::RuneCount(marker);
  const auto c = static_cast<char32_t>(static_cast<unsigned char>(marker[0]));
  if (!HasSelection()) {
    Range w = Buf->WordAt(Cursor);
    // Right after a word ("Alice|,") the cursor still touches it.
    if (Pos p = Buf->Clamp(Cursor); w.Empty() && p.Col > 0) w = Buf->WordAt({p.Line, p.Col - 1});
    if (w.Empty()) {
      Pos p = Buf->Clamp(Cursor);
      Buf->BeginGroup();
      Buf->NoteCursor(p);
      Buf->Insert(p, std::string(marker) + std::string(marker));
      Buf->EndGroup();
      Cursor = Anchor = {p.Line, p.Col + k};
      wantCol = -1;
      Buf->SetCursorAfter(Cursor);
      return;
    }
    SetSelection(w.Start, w.End);
  }
  Pos s = Buf->Clamp(SelStart()), e = Buf->Clamp(SelEnd());
  // The marker just outside the selection comes off.
  if (s.Line == e.Line) {
    buffer::LineView l = Buf->LineRunes(s.Line);
    if (s.Col >= k && e.Col + k <= l.size() && holds(marker, runOf(l, s.Col, -1, c), runOf(l, e.Col, 1, c))) {
      std::string inner = Buf->TextRange(s, e);
      Buf->BeginGroup();
      Buf->NoteCursor(Cursor);
      Pos end = Buf->Replace({s.Line, s.Col - k}, {e.Line, e.Col + k}, inner);
      Buf->EndGroup();
      Anchor = {s.Line, s.Col - k};
      Cursor = end;
      wantCol = -1;
      Buf->SetCursorAfter(Cursor);
      return;
    }
  }
  // The marker selected along with the text comes off; otherwise it goes on.
  buffer::LineView first = Buf->LineRunes(s.Line), last = Buf->LineRunes(e.Line);
  int64_t a = runOf(first, s.Col, 1, c), b = runOf(last, e.Col, -1, c);
  if (s.Line == e.Line) {
    // A selection of nothing but marker characters is text to wrap.
    if (a >= e.Col - s.Col) a = b = 0;
    a = std::min(a, e.Col - s.Col);
    b = std::min(b, e.Col - s.Col - a);
  }
  std::string t = Buf->TextRange(s, e);
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  if (holds(marker, a, b)) {
    std::string inner = t.substr(marker.size(), t.size() - 2 * marker.size());
    Anchor = s;
    Cursor = Buf->Replace(s, e, inner);
  } else {
    std::string wrapped;
    wrapped.reserve(t.size() + 2 * marker.size());
    wrapped.append(marker).append(t).append(marker);
    Pos end = Buf->Replace(s, e, wrapped);
    Anchor = {s.Line, s.Col + k};
    Cursor = {end.Line, end.Col - k};
  }
  Buf->EndGroup();
  wantCol = -1;
  Buf->SetCursorAfter(Cursor);
}

// --- Headings ---

void View::ToggleHeading(int level) {
  if (Buf->ReadOnly() || level < 1 || level > 6) return;
  auto [first, last] = selectedLines();
  bool all = true;
  for (int64_t n = first; n <= last && all; ++n) {
    auto h = parseHeading(Buf->LineRunes(n));
    all = h && h->Level == level;
  }
  std::vector<lineEdit> edits;
  edits.reserve(static_cast<size_t>(last - first + 1));
  for (int64_t n = first; n <= last; ++n) {
    buffer::LineView l = Buf->LineRunes(n);
    auto h = parseHeading(l);
    int64_t keep = h ? h->Indent : leadingBlanks(l);
    int64_t old = h ? h->Len : keep;
    std::string t = text(l, 0, keep);
    if (!all) t.append(static_cast<size_t>(level), '#').append(" ");
    edits.push_back({n, old, std::move(t)});
  }
  applyLineEdits(edits);
}

void View::CycleHeading() {
  auto h = parseHeading(Buf->LineRunes(Buf->Clamp(Cursor).Line));
  int n = h ? h->Level : 0;
  ToggleHeading(n + 1 <= 6 ? n + 1 : n);
}

// Every selected heading loses its marker: a heading of another level on
// another selected line must not gain one.
void View::RemoveHeading() {
  if (Buf->ReadOnly()) return;
  auto [first, last] = selectedLines();
  std::vector<lineEdit> edits;
  for (int64_t n = first; n <= last; ++n) {
    buffer::LineView l = Buf->LineRunes(n);
    auto h = parseHeading(l);
    if (h && h->Len > h->Indent + h->Level) edits.push_back({n, h->Len, text(l, 0, h->Indent)});
  }
  applyLineEdits(edits);
}

// --- Quotes and lists ---

void View::ToggleQuote() {
  if (Buf->ReadOnly()) return;
  auto [first, last] = selectedLines();
  bool all = true;
  for (int64_t n = first; n <= last && all; ++n) all = parseQuote(Buf->LineRunes(n)).has_value();
  std::vector<lineEdit> edits;
  edits.reserve(static_cast<size_t>(last - first + 1));
  for (int64_t n = first; n <= last; ++n) {
    buffer::LineView l = Buf->LineRunes(n);
    auto q = parseQuote(l);
    if (all) {
      int64_t m = q->Indent + 1;
      if (m < q->Len && l[m] == ' ') ++m;
      edits.push_back({n, q->Len, text(l, 0, q->Indent) + text(l, m, q->Len)});
    } else if (q) {
      edits.push_back({n, q->Len, text(l, 0, q->Indent) + "> " + text(l, q->Indent, q->Len)});
    } else {
      int64_t b = leadingBlanks(l);
      edits.push_back({n, b, text(l, 0, b) + "> "});
    }
  }
  applyLineEdits(edits);
}

// Blank lines of a selection of several lines stay as they are and do not
// count when deciding whether the list is already there, so a list split by
// blank lines can be taken off again.
void View::toggleList(std::string_view marker, bool ordered) {
  if (Buf->ReadOnly()) return;
  const auto [first, last] = selectedLines();
  const bool several = first != last;
  auto skipped = [several](const buffer::LineView& l) { return several && isBlankLine(l); };
  const bool all = everyCountedLine(*Buf, first, last, [ordered](const buffer::LineView& l) {
    auto it = parseListItem(l);
    return it && it->Ordered == ordered;
  });
  std::vector<lineEdit> edits;
  edits.reserve(static_cast<size_t>(last - first + 1));
  int64_t counter = 1;
  for (int64_t n = first; n <= last; ++n, ++counter) {
    buffer::LineView l = Buf->LineRunes(n);
    if (skipped(l)) continue;
    auto it = parseListItem(l);
    if (all) {
      edits.push_back({n, it->Len, text(l, 0, it->Indent)});
      continue;
    }
    std::string m = ordered ? std::to_string(counter) + "." : std::string(marker);
    int64_t keep = it ? it->Indent : leadingBlanks(l);
    edits.push_back({n, it ? it->Len : keep, text(l, 0, keep) + m + " "});
  }
  applyLineEdits(edits);
}

void View::ToggleTaskList() {
  if (Buf->ReadOnly()) return;
  const auto [first, last] = selectedLines();
  const bool several = first != last;
  auto skipped = [several](const buffer::LineView& l) { return several && isBlankLine(l); };
  const bool all = everyCountedLine(*Buf, first, last, [](const buffer::LineView& l) {
    auto it = parseListItem(l);
    return it && it->HasTask;
  });
  std::vector<lineEdit> edits;
  edits.reserve(static_cast<size_t>(last - first + 1));
  for (int64_t n = first; n <= last; ++n) {
    buffer::LineView l = Buf->LineRunes(n);
    if (skipped(l)) continue;
    auto it = parseListItem(l);
    if (it) {
      edits.push_back({n, it->Len, text(l, 0, it->BlanksEnd) + (all ? "" : "[ ] ")});
    } else {
      int64_t b = leadingBlanks(l);
      edits.push_back({n, b, text(l, 0, b) + "- [ ] "});
    }
  }
  applyLineEdits(edits);
}

void View::ToggleTaskDone() {
  if (Buf->ReadOnly()) return;
  auto [first, last] = selectedLines();
  std::vector<lineEdit> edits;
  for (int64_t n = first; n <= last; ++n) {
    buffer::LineView l = Buf->LineRunes(n);
    auto it = parseListItem(l);
    if (!it) continue;
    bool open = it->HasTask && l[it->BlanksEnd + 1] == ' ';
    const char* box = !it->HasTask || open ? "[x] " : "[ ] ";
    edits.push_back({n, it->Len, text(l, 0, it->BlanksEnd) + box});
  }
  applyLineEdits(edits);
}

int64_t View::RenumberLists() {
  if (Buf->ReadOnly()) return 0;
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  const int64_t count = renumberLines(0, Buf->LineCount() - 1, std::nullopt);
  Buf->EndGroup();
  Cursor = Buf->Clamp(Cursor);
  Anchor = Buf->Clamp(Anchor);
  if (count > 0) Buf->SetCursorAfter(Cursor);
  return count;
}

// --- Inserts ---

void View::InsertLink(std::string_view url) {
  if (Buf->ReadOnly()) return;
  // Text over several lines makes no label; it stays, and the link goes after it.
  if (HasSelection() && SelStart().Line != SelEnd().Line) Cursor = Anchor = Buf->Clamp(SelEnd());
  std::string label = SelectedText();
  Buf->BeginGroup();
  Pos p = beginEdit();
  std::string link = "[" + label + "](" + destination(url) + ")";
  Pos end = Buf->Insert(p, link);
  Buf->EndGroup();
  if (url.empty()) {
    Cursor = {end.Line, end.Col - 1};
  } else if (label.empty()) {
    Cursor = {p.Line, p.Col + 1};
  } else {
    Cursor = end;
  }
  endEdit();
}

void View::InsertWikiLink(std::string_view note) {
  if (Buf->ReadOnly()) return;
  std::string name = note.empty() ? SelectedText() : std::string(note);
  Buf->BeginGroup();
  Pos p = beginEdit();
  Pos end = Buf->Insert(p, "[[" + name + "]]");
  Buf->EndGroup();
  Cursor = name.empty() ? Pos{p.Line, p.Col + 2} : end;
  endEdit();
}

void View::InsertImage(std::string_view path) {
  if (Buf->ReadOnly()) return;
  if (HasSelection() && SelStart().Line != SelEnd().Line) Cursor = Anchor = Buf->Clamp(SelEnd());
  std::string label = SelectedText();
  Buf->BeginGroup();
  Pos p = beginEdit();
  Pos end = Buf->Insert(p, "![" + label + "](" + destination(path) + ")");
  Buf->EndGroup();
  Cursor = path.empty() ? Pos{end.Line, end.Col - 1} : end;
  endEdit();
}

void View::InsertCodeBlock(std::string_view language) {
  if (Buf->ReadOnly()) return;
  std::string t = SelectedText();
  Buf->BeginGroup();
  Pos p = beginEdit();
  std::string lead = p.Col > 0 ? "\n" : "";
  std::string block = lead + "```" + std::string(language) + "\n";
  if (!t.empty()) {
    if (t.back() == '\n') t.pop_back();
    block += t + "\n```\n";
    Cursor = Buf->Insert(p, block);
  } else {
    block += "\n```";
    Buf->Insert(p, block);
    Cursor = {p.Line + (lead.empty() ? 1 : 2), 0};
  }
  Buf->EndGroup();
  endEdit();
}

void View::InsertCallout(std::string_view type) {
  if (Buf->ReadOnly()) return;
  std::string kind = type.empty() ? "NOTE" : upper(type);
  std::string t = SelectedText();
  Buf->BeginGroup();
  Pos p = beginEdit();
  std::string block = (p.Col > 0 ? "\n> [!" : "> [!") + kind + "]\n";
  if (!t.empty()) {
    if (t.back() == '\n') t.pop_back();
    size_t from = 0;
    for (;;) {
      size_t nl = t.find('\n', from);
      block += "> ";
      block.append(t, from, nl == std::string::npos ? std::string::npos : nl - from);
      block += "\n";
      if (nl == std::string::npos) break;
      from = nl + 1;
    }
  } else {
    block += "> ";
  }
  Cursor = Buf->Insert(p, block);
  Buf->EndGroup();
  endEdit();
}

std::string View::nextFootnoteLabel() const {
  int64_t most = 0;
  for (int64_t n = 0; n < Buf->LineCount(); ++n) {
    buffer::LineView l = Buf->LineRunes(n);
    for (int64_t i = 0; i + 3 < l.size(); ++i) {
      if (l[i] != '[' || l[i + 1] != '^') continue;
      int64_t j = i + 2;
      std::string digits;
      while (j < l.size() && l[j] >= '0' && l[j] <= '9') digits += static_cast<char>(l[j++]);
      if (digits.empty() || j >= l.size() || l[j] != ']') continue;
      int64_t v = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      // A number too large to count on from is no label.
      if (ec == std::errc() && v < std::numeric_limits<int64_t>::max()) most = std::max(most, v);
      i = j;
    }
  }
  return std::to_string(most + 1);
}

void View::InsertFootnote() {
  if (Buf->ReadOnly()) return;
  std::string label = nextFootnoteLabel();
  Pos p = Buf->Clamp(Cursor);
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  Pos end = Buf->Insert(p, "[^" + label + "]");
  int64_t lastLine = Buf->LineCount() - 1;
  std::string def = isBlankLine(Buf->LineRunes(lastLine)) ? "\n" : "\n\n";
  def += "[^" + label + "]: ";
  Buf->Insert({lastLine, Buf->LineLen(lastLine)}, def);
  Buf->EndGroup();
  Cursor = end;
  endEdit();
}

// A rule right under a line of text would make that text a heading, so it
// keeps a blank line from it.
void View::InsertHorizontalRule() {
  if (Buf->ReadOnly()) return;
  Buf->BeginGroup();
  Pos p = beginEdit();
  buffer::LineView l = Buf->LineRunes(p.Line);
  bool textAbove = p.Col > 0 ? !isBlankLine(l.Sub(0, p.Col)) : p.Line > 0 && !isBlankLine(Buf->LineRunes(p.Line - 1));
  insertBlock(textAbove ? "\n---" : "---");
  Buf->EndGroup();
}

void View::insertBlock(std::string_view block) {
  if (Buf->ReadOnly()) return;
  Buf->BeginGroup();
  Pos p = beginEdit();
  buffer::LineView l = Buf->LineRunes(p.Line);
  std::string t = p.Col > 0 ? "\n" : "";
  t += block;
  t += isBlankLine(l.Sub(p.Col, l.size())) ? "\n" : "\n\n";
  Cursor = Buf->Insert(p, t);
  Buf->EndGroup();
  endEdit();
}

}  // namespace kiv::editor
