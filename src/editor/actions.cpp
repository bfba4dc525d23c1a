// Typing, Enter and the deletions: what keys do to the text.
#include "editor/actions.h"


#include <algorithm>
#include <string>

#include "editor/highlight.h"
#include "editor/view.h"
#include "markdown/editorhl.h"
#include "sys/runes.h"

namespace kiv::editor {
namespace {

bool isDigit(char32_t r) { return r >= '0' && r <= '9'; }

bool isTaskState(char32_t r) {
  static constexpr std::u32string_view kStates = U" xX~!?/<>*\"lbikup-";
  return kStates.find(r) != std::u32string_view::npos;
}

// Over-typing one of these steps over the same character at the cursor.
bool overTypes(char32_t r) {
  static constexpr std::u32string_view kSet = U"\"')>]`}";
  return kSet.find(r) != std::u32string_view::npos;
}

// Pairs whose two halves are the same character: they pair only outside words.
bool symmetric(char32_t r) {
  static constexpr std::u32string_view kSet = U"'\"*_`~=";
  return kSet.find(r) != std::u32string_view::npos;
}

// Emphasis, strikethrough and highlight markers. Typed on their own they are
// as often a bullet, a product or an equals sign as the start of a pair, so
// they only ever wrap a selection.
bool emphasisMarker(char32_t r) { return r == '*' || r == '_' || r == '~' || r == '='; }

// True when the text before col could still open a code fence: blanks, quote
// markers and list markers, then nothing but backticks.
bool mayOpenFence(const buffer::LineView& l, int64_t col) {
  int64_t i = 0;
  for (;;) {
    while (i < col && (sys::IsBlank(l[i]) || l[i] == '>')) ++i;
    auto it = parseListItem(l.Sub(i, col));
    if (!it || it->BlanksEnd == 0) break;
    i += it->BlanksEnd;
  }
  while (i < col && l[i] == '`') ++i;
  return i == col;
}

std::string utf8(char32_t r) {
  std::string s;
  buffer::AppendRune(s, r);
  return s;
}

bool allBlank(const buffer::LineView& l, int64_t from, int64_t to) {
  for (int64_t i = from; i < to; ++i) {
    if (!sys::IsBlank(l[i])) return false;
  }
  return true;
}

int64_t leadingBlanks(const buffer::LineView& l) {
  int64_t i = 0;
  while (i < l.size() && sys::IsBlank(l[i])) ++i;
  return i;
}

bool isBlankLine(const buffer::LineView& l) { return leadingBlanks(l) == l.size(); }

// The number of an ordered item's marker: at most nine digits, so it fits.
int64_t markerNumber(const buffer::LineView& l, const listItem& it) {
  return std::stoll(l.Sub(it.Indent, it.MarkerEnd - 1).Utf8());
}

// The edit that gives line n, an ordered item, the number num, if it needs one.
std::optional<lineEdit> numbered(int64_t n, const buffer::LineView& l, const listItem& it, int64_t num) {
  std::string want = std::to_string(num) + static_cast<char>(l[it.MarkerEnd - 1]);
  if (l.Sub(it.Indent, it.MarkerEnd).Utf8() == want) return std::nullopt;
  return lineEdit{n, it.Len, l.Sub(0, it.Indent).Utf8() + want + l.Sub(it.MarkerEnd, it.Len).Utf8()};
}

}  // namespace

std::optional<listItem> parseListItem(const buffer::LineView& l) {
  listItem it;
  int64_t n = l.size(), i = 0;
  while (i < n && sys::IsBlank(l[i])) ++i;
  it.Indent = i;
  if (i < n && (l[i] == '-' || l[i] == '+' || l[i] == '*')) {
    ++i;
  } else {
    int64_t d = i;
    while (i < n && isDigit(l[i]) && i - d < 10) ++i;
    if (i == d || i - d > 9 || i >= n || (l[i] != '.' && l[i] != ')')) return std::nullopt;
    ++i;
    it.Ordered = true;
  }
  it.MarkerEnd = i;
  while (i < n && sys::IsBlank(l[i])) ++i;
  if (i == it.MarkerEnd) return std::nullopt;
  it.BlanksEnd = i;
  if (i + 3 < n && l[i] == '[' && isTaskState(l[i + 1]) && l[i + 2] == ']' && sys::IsBlank(l[i + 3])) {
    i += 3;
    while (i < n && sys::IsBlank(l[i])) ++i;
    it.HasTask = true;
  }
  it.Len = i;
  return it;
}

std::optional<quotePrefix> parseQuote(const buffer::LineView& l) {
  int64_t n = l.size(), i = 0;
  while (i < n && sys::IsBlank(l[i])) ++i;
  quotePrefix q;
  q.Indent = i;
  while (i < n && l[i] == '>') {
    ++i;
    if (i < n && sys::IsBlank(l[i])) ++i;
  }
  if (i == q.Indent) return std::nullopt;
  q.Len = i;
  return q;
}

bool isWordish(char32_t r) { return buffer::IsLetterOrDigit(r); }

bool isURL(std::string_view text) {
  if (text.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  std::string lower(text.substr(0, 12));
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (std::string_view scheme : {"http://", "https://", "ftp://", "mailto:", "obsidian://"}) {
    if (std::string_view(lower).starts_with(scheme)) return true;
  }
  return false;
}

char32_t pairPartner(char32_t open) {
  switch (open) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    case '"': case '\'': case '`': case '*': case '_': case '~': case '=': return open;
    default: return 0;
  }
}

// --- Editing steps ---

Pos View::beginEdit() {
  Buf->NoteCursor(Cursor);
  if (HasSelection()) {
    Pos s = Buf->Clamp(SelStart());
    Buf->Delete(SelStart(), SelEnd());
    Cursor = Anchor = s;
  }
  return Cursor;
}

void View::endEdit() {
  Anchor = Cursor;
  wantCol = -1;
  Buf->SetCursorAfter(Cursor);
}

void View::Insert(std::string_view text) {
  if (text.empty() || Buf->ReadOnly()) return;
  Buf->BeginGroup();
  Pos p = beginEdit();
  Cursor = Buf->Insert(p, text);
  Buf->EndGroup();
  endEdit();
}

void View::InsertRune(char32_t r) {
  if (Buf->ReadOnly()) return;
  if (Opts->AutoPair && autoPair(r)) return;
  Buf->NoteCursor(Cursor);
  if (!HasSelection()) {
    // No group of its own: a burst of typing merges into one undo step.
    Cursor = Buf->Insert(Buf->Clamp(Cursor), utf8(r));
  } else {
    Buf->BeginGroup();
    Cursor = Buf->Insert(beginEdit(), utf8(r));
    Buf->EndGroup();
  }
  endEdit();
}

bool View::autoPair(char32_t r) {
  const bool marker = emphasisMarker(r) || r == '`';
  // In code, front matter and math a marker is just a character.
  if (marker && inBlock(Buf->Clamp(Cursor).Line)) return false;
  if (HasSelection()) {
    char32_t close = pairPartner(r);
    if (close == 0 || r == '<') return false;
    // The markers a previous keystroke put around the selection come off
    // again, so typing the same character twice gives the text back.
    Pos s = Buf->Clamp(SelStart()), e = Buf->Clamp(SelEnd());
    buffer::LineView l = Buf->LineRunes(s.Line);
    if (s.Line == e.Line && s.Col > 0 && e.Col < l.size() && l[s.Col - 1] == r && l[e.Col] == close) {
      Buf->BeginGroup();
      Buf->NoteCursor(Cursor);
      Buf->Delete(e, {e.Line, e.Col + 1});
      Buf->Delete({s.Line, s.Col - 1}, s);
      Buf->EndGroup();
      Anchor = {s.Line, s.Col - 1};
      Cursor = {e.Line, e.Col - 1};
      wantCol = -1;
      Buf->SetCursorAfter(Cursor);
      return true;
    }
    wrapSelection(utf8(r), utf8(close));
    return true;
  }
  Cursor = Anchor = Buf->Clamp(Cursor);
  buffer::LineView l = Buf->LineRunes(Cursor.Line);
  const bool hasNext = Cursor.Col < l.size(), hasPrev = Cursor.Col > 0;
  const char32_t next = hasNext ? l[Cursor.Col] : 0, prev = hasPrev ? l[Cursor.Col - 1] : 0;
  if (overTypes(r) && hasNext && next == r) {
    Cursor.Col++;
    Anchor = Cursor;
    wantCol = -1;
    Buf->SetCursorAfter(Cursor);
    return true;
  }
  char32_t close = pairPartner(r);
  if (close == 0 || emphasisMarker(r) || (hasNext && isWordish(next))) return false;
  if (symmetric(r) && hasPrev && isWordish(prev)) return false;
  // A backtick after a backtick lengthens a code span's delimiter, and one
  // that may open a fence must stay single: three typed give three.
  if (r == '`' && (prev == '`' || mayOpenFence(l, Cursor.Col))) return false;
  // "a<b" is a comparison; a tag or autolink starts after white space.
  if (r == '<' && hasPrev && !markdown::IsWhiteSpace(prev)) return false;
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  Buf->Insert(Cursor, utf8(r) + utf8(close));
  Buf->EndGroup();
  Cursor.Col++;
  Anchor = Cursor;
  wantCol = -1;
  Buf->SetCursorAfter(Cursor);
  return true;
}

bool View::inBlock(int64_t line) { return HL && HL->InBlock(*this, line); }

void View::wrapSelection(std::string_view open, std::string_view close) {
  if (Buf->ReadOnly() || !HasSelection()) return;
  Pos s = Buf->Clamp(SelStart()), e = Buf->Clamp(SelEnd());
  std::string t = Buf->TextRange(s, e);
  Buf->NoteCursor(Cursor);
  if (t.size() >= open.size() + close.size() && t.starts_with(open) && t.ends_with(close)) {
    std::string inner = t.substr(open.size(), t.size() - open.size() - close.size());
    Anchor = s;
    Cursor = Buf->Replace(s, e, inner);
  } else {
    std::string wrapped;
    wrapped.reserve(t.size() + open.size() + close.size());
    wrapped.append(open).append(t).append(close);
    Pos end = Buf->Replace(s, e, wrapped);
    Anchor = {s.Line, s.Col + buffer::RuneCount(open)};
    Cursor = {end.Line, end.Col - buffer::RuneCount(close)};
  }
  wantCol = -1;
  Buf->SetCursorAfter(Cursor);
}

// --- Enter ---

void View::InsertNewline() {
  if (Buf->ReadOnly()) return;
  if (Opts->AutoList && !HasSelection() && !inBlock(Buf->Clamp(Cursor).Line) && continueList()) return;
  std::string text = "\n";
  if (Opts->AutoIndent && !HasSelection()) {
    Pos c = Buf->Clamp(Cursor);
    buffer::LineView l = Buf->LineRunes(c.Line);
    int64_t i = 0;
    while (i < l.size() && i < c.Col && sys::IsBlank(l[i])) ++i;
    l.Sub(0, i).AppendUtf8(text);
  }
  Insert(text);
}

bool View::continueList() {
  if (HasSelection() || Buf->ReadOnly()) return false;
  Cursor = Anchor = Buf->Clamp(Cursor);
  const int64_t n = Cursor.Line;
  buffer::LineView l = Buf->LineRunes(n);
  // Empties the line and opens a fresh empty one below it.
  auto endBlock = [&] {
    Buf->BeginGroup();
    Buf->NoteCursor(Cursor);
    Buf->Delete({n, 0}, {n, l.size()});
    Buf->Insert({n, 0}, "\n");
    Buf->EndGroup();
    Cursor = {n + 1, 0};
    endEdit();
  };
  if (auto it = parseListItem(l)) {
    if (!allBlank(l, it->Len, l.size()) || Cursor.Col < it->Len) {
      std::string marker = l.Sub(it->Indent, it->MarkerEnd).Utf8();
      if (it->Ordered) {
        // At most nine digits, so the number fits comfortably.
        int64_t num = std::stoll(marker.substr(0, marker.size() - 1));
        marker = std::to_string(num + 1) + marker.back();
      }
      std::string text = "\n";
      text += l.Sub(0, it->Indent).Utf8();
      text += marker;
      text += l.Sub(it->MarkerEnd, it->BlanksEnd).Utf8();
      if (it->HasTask) text += "[ ] ";
      // The renumbering belongs to the same step as the new item.
      Buf->BeginGroup();
      Insert(text);
      if (it->Ordered) renumberList(Cursor.Line);
      Buf->EndGroup();
      return true;
    }
    if (it->Indent == 0) {
      endBlock();
      return true;
    }
    int64_t u = Opts->TabWidth < 1 ? 4 : Opts->TabWidth;
    if (!Opts->UseSpaces && l[0] == '\t') u = 1;
    std::string line = l.Sub(std::min(it->Indent, u), it->Len).Utf8();
    Buf->BeginGroup();
    Buf->NoteCursor(Cursor);
    Buf->SetLine(n, line);
    Cursor = {n, Buf->LineLen(n)};
    endEdit();
    if (it->Ordered) renumberShifted(n, n);
    Buf->EndGroup();
    return true;
  }
  if (auto q = parseQuote(l)) {
    if (!allBlank(l, q->Len, l.size())) {
      std::string text = "\n";
      text += l.Sub(0, q->Len).Utf8();
      Insert(text);
    } else {
      endBlock();
    }
    return true;
  }
  return false;
}

void View::renumberList(int64_t n) {
  auto first = parseListItem(Buf->LineRunes(n));
  if (!first || !first->Ordered) return;
  const int64_t indent = first->Indent;
  // Lines indented deeper belong to the item above them; a blank line, a
  // bullet at this indent or anything shallower ends the list.
  int64_t top = n;
  for (int64_t line = n - 1; line >= 0; --line) {
    buffer::LineView l = Buf->LineRunes(line);
    if (isBlankLine(l)) break;
    if (leadingBlanks(l) > indent) continue;
    auto it = parseListItem(l);
    if (!it || it->Indent != indent || !it->Ordered) break;
    top = line;
  }
  int64_t num = markerNumber(Buf->LineRunes(top), *parseListItem(Buf->LineRunes(top)));
  std::vector<lineEdit> edits;
  for (int64_t line = top; line < Buf->LineCount(); ++line) {
    buffer::LineView l = Buf->LineRunes(line);
    if (isBlankLine(l)) break;
    if (leadingBlanks(l) > indent) continue;
    auto it = parseListItem(l);
    if (!it || it->Indent != indent || !it->Ordered) break;
    if (auto e = numbered(line, l, *it, num++)) edits.push_back(std::move(*e));
  }
  applyLineEdits(edits);
}

int64_t View::renumberLines(int64_t from, int64_t to, std::optional<std::pair<int64_t, int64_t>> shifted) {
  struct list {
    int64_t indent, next;
    bool touched, changed;
  };
  std::vector<list> open;
  std::vector<lineEdit> edits;
  int64_t changed = 0;
  auto closeFrom = [&](size_t keep) {
    for (size_t i = keep; i < open.size(); ++i) changed += open[i].changed;
    open.resize(std::min(keep, open.size()));
  };
  for (int64_t n = from; n <= to; ++n) {
    buffer::LineView l = Buf->LineRunes(n);
    if (isBlankLine(l)) {
      closeFrom(0);
      continue;
    }
    if (shifted && n == shifted->first) {
      for (list& o : open) o.touched = true;
    }
    const int64_t d = leadingBlanks(l);
    auto it = parseListItem(l);
    const bool ordered = it && it->Ordered;
    // The lists this line is nested in go on past it.
    size_t keep = open.size();
    while (keep > 0 && open[keep - 1].indent >= d) --keep;
    const bool goesOn = ordered && keep < open.size() && open[keep].indent == d;
    closeFrom(goesOn ? keep + 1 : keep);
    if (!ordered) continue;
    if (!goesOn) {
      list o{d, markerNumber(l, *it), !shifted, false};
      if (shifted && n >= shifted->first && n <= shifted->second + 1) {
        o.touched = true;
        // A list just nested in another or under an item is a new list of
        // its own.
        auto above = n > 0 ? parseListItem(Buf->LineRunes(n - 1)) : std::nullopt;
        if (!open.empty() || (above && above->Indent < d)) o.next = 1;
      }
      open.push_back(o);
    }
    list& o = open.back();
    auto e = numbered(n, l, *it, o.next++);
    if (e && o.touched) {
      edits.push_back(std::move(*e));
      o.changed = true;
    }
  }
  closeFrom(0);
  applyLineEdits(edits);
  return changed;
}

void View::renumberShifted(int64_t first, int64_t last) {
  const int64_t count = Buf->LineCount();
  auto ordered = [&](int64_t n) {
    auto it = parseListItem(Buf->LineRunes(n));
    return it && it->Ordered;
  };
  // Only numbered items moving change any numbers.
  bool any = false;
  for (int64_t n = first; n <= std::min(last, count - 1) && !any; ++n) any = ordered(n);
  if (!any) return;
  // The lists around the lines end at a blank line or at a line that starts
  // at column 0 and is no numbered item.
  auto inside = [&](int64_t n) {
    buffer::LineView l = Buf->LineRunes(n);
    return !isBlankLine(l) && (leadingBlanks(l) > 0 || ordered(n));
  };
  int64_t from = first, to = last;
  while (from > 0 && inside(from - 1)) --from;
  while (to + 1 < count && inside(to + 1)) ++to;
  renumberLines(from, to, std::pair{first, last});
}

void View::applyLineEdits(const std::vector<lineEdit>& edits) {
  if (edits.empty() || Buf->ReadOnly()) return;
  // A selection from the start of a line keeps taking in the whole line.
  const bool anchorStarts = Anchor < Cursor && Anchor.Col == 0, cursorStarts = Cursor < Anchor && Cursor.Col == 0;
  bool ascending = true;
  for (size_t i = 0; i < edits.size(); ++i) {
    const lineEdit& e = edits[i];
    ascending = ascending && (i == 0 || edits[i - 1].Line < e.Line);
    const int64_t old = std::min(e.OldLen, Buf->LineLen(e.Line)), len = buffer::RuneCount(e.NewText);
    // Text after the prefix moves with it; a place inside the prefix stays
    // put as far as the new one reaches, so the line's start stays its start.
    auto moved = [&](int64_t col) { return col >= old ? col + len - old : std::min(col, len); };
    if (Cursor.Line == e.Line && !cursorStarts) Cursor.Col = moved(Cursor.Col);
    if (Anchor.Line == e.Line && !anchorStarts) Anchor.Col = moved(Anchor.Col);
  }
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  // Many lines are one replacement of the block they span, so a command
  // over a whole document costs one edit rather than one per line.
  constexpr size_t kBulk = 64;
  if (ascending && edits.size() >= kBulk && edits.front().Line >= 0 && edits.back().Line < Buf->LineCount()) {
    const int64_t from = edits.front().Line, to = edits.back().Line;
    std::string text;
    size_t k = 0;
    for (int64_t n = from; n <= to; ++n) {
      if (n > from) text += '\n';
      buffer::LineView l = Buf->LineRunes(n);
      if (edits[k].Line == n) {
        text += edits[k].NewText;
        l = l.Sub(std::min(edits[k].OldLen, l.size()), l.size());
        ++k;
      }
      l.AppendUtf8(text);
    }
    Buf->Replace({from, 0}, {to, Buf->LineLen(to)}, text);
  } else {
    for (const lineEdit& e : edits) {
      int64_t old = std::min(e.OldLen, Buf->LineLen(e.Line));
      Buf->Delete({e.Line, 0}, {e.Line, old});
      if (!e.NewText.empty()) Buf->Insert({e.Line, 0}, e.NewText);
    }
  }
  Buf->EndGroup();
  Cursor = Buf->Clamp(Cursor);
  Anchor = Buf->Clamp(Anchor);
  wantCol = -1;
  Buf->SetCursorAfter(Cursor);
}

bool View::inListMarker() const {
  Pos c = Buf->Clamp(Cursor);
  auto it = parseListItem(Buf->LineRunes(c.Line));
  return it && c.Col <= it->Len;
}

void View::InsertHardBreak() {
  if (Buf->ReadOnly()) return;
  Cursor = Buf->Clamp(Cursor);
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  buffer::LineView l = Buf->LineRunes(Cursor.Line);
  int64_t s = Cursor.Col;
  while (s > 0 && l[s - 1] == ' ') --s;
  Buf->Delete({Cursor.Line, s}, Cursor);
  Cursor = Buf->Insert({Cursor.Line, s}, "  \n");
  Buf->EndGroup();
  endEdit();
}

// --- Deletions ---

void View::Backspace() {
  if (Buf->ReadOnly()) return;
  if (HasSelection()) {
    Buf->BeginGroup();
    beginEdit();
    Buf->EndGroup();
    endEdit();
    return;
  }
  Cursor = Buf->Clamp(Cursor);
  if (Cursor == Pos{0, 0}) return;
  Buf->NoteCursor(Cursor);
  buffer::LineView l = Buf->LineRunes(Cursor.Line);
  const int64_t col = Cursor.Col;
  Pos from{Cursor.Line, col > 0 ? prevCluster(Cursor.Line, col) : 0};
  if (col == 0) {
    from = {Cursor.Line - 1, Buf->LineLen(Cursor.Line - 1)};
  } else if (Opts->UseSpaces && allBlank(l, 0, col)) {
    int64_t w = Opts->EffectiveTabWidth();
    int64_t k = col % w == 0 ? w : col % w;
    from.Col = col - std::min(col, k);
  }
  Pos to = Cursor;
  // Only pairs that typing makes come off together: "**" is two markers.
  if (col > 0 && from.Col == col - 1 && Opts->AutoPair && col < l.size() && !emphasisMarker(l[col - 1]) &&
      pairPartner(l[col - 1]) != 0 && l[col] == pairPartner(l[col - 1])) {
    to.Col++;
  }
  // Not grouped: a run of Backspaces merges into one undo step.
  Buf->Delete(from, to);
  Cursor = from;
  endEdit();
}

void View::Delete() {
  if (Buf->ReadOnly()) return;
  if (HasSelection()) {
    Backspace();
    return;
  }
  Cursor = Buf->Clamp(Cursor);
  Buf->NoteCursor(Cursor);
  if (Cursor.Col < Buf->LineLen(Cursor.Line)) {
    Buf->Delete(Cursor, {Cursor.Line, nextCluster(Cursor.Line, Cursor.Col)});
  } else if (Cursor.Line + 1 < Buf->LineCount()) {
    Buf->Delete(Cursor, {Cursor.Line + 1, 0});
  }
  endEdit();
}

void View::DeleteWordLeft() {
  if (Buf->ReadOnly()) return;
  Pos s = wordStart();
  if (HasSelection() || s == Buf->Clamp(Cursor)) {
    Backspace();
    return;
  }
  Buf->NoteCursor(Cursor);
  Buf->Delete(s, Cursor);
  Cursor = s;
  endEdit();
}

void View::DeleteWordRight() {
  if (Buf->ReadOnly()) return;
  Cursor = Buf->Clamp(Cursor);
  Pos e = wordEnd();
  if (HasSelection() || e == Cursor) {
    Delete();
    return;
  }
  Buf->NoteCursor(Cursor);
  Buf->Delete(Cursor, e);
  endEdit();
}

void View::DeleteToLineEnd() {
  if (Buf->ReadOnly()) return;
  Cursor = Anchor = Buf->Clamp(Cursor);
  int64_t len = Buf->LineLen(Cursor.Line);
  if (Cursor.Col == len) {
    Delete();
    return;
  }
  Buf->NoteCursor(Cursor);
  Buf->Delete(Cursor, {Cursor.Line, len});
  endEdit();
}

void View::DeleteToLineStart() {
  if (Buf->ReadOnly()) return;
  Pos c = Buf->Clamp(Cursor);
  if (c.Col == 0) return;
  Buf->NoteCursor(c);
  Buf->Delete({c.Line, 0}, c);
  Cursor = {c.Line, 0};
  endEdit();
}

}  // namespace kiv::editor
