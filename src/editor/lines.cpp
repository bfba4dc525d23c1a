// Whole-line commands, indentation, the clipboard and undo.
#include <algorithm>
#include <string>

#include "buffer/text.h"
#include "editor/actions.h"
#include "editor/view.h"
#include "sys/clipboard.h"
#include "sys/runes.h"

namespace kiv::editor {
namespace {

// Returns s without its leading and trailing spaces, tabs and line-break characters; a view that
// is all blanks, or empty, gives an empty view.
std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  size_t a = s.find_first_not_of(kSpace);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(kSpace) - a + 1);
}

}  // namespace

// Gives the inclusive first and last line the command acts on: the cursor's line, or the
// selection's lines, where a selection ending at column 0 of a later line leaves that line out, so
// (2,3) to (5,0) gives {2, 4}.
std::pair<int64_t, int64_t> View::selectedLines() const {
  if (!HasSelection()) {
    int64_t l = Buf->Clamp(Cursor).Line;
    return {l, l};
  }
  Pos s = Buf->Clamp(SelStart()), e = Buf->Clamp(SelEnd());
  int64_t last = e.Line;
  if (e.Col == 0 && e.Line > s.Line) --last;
  return {s.Line, last};
}

void View::DeleteLine() {
  if (Buf->ReadOnly()) return;
  auto [first, last] = selectedLines();
  const int64_t count = Buf->LineCount();
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  // One deletion for the whole block, however many lines it holds.
  if (last + 1 < count) {
    Buf->Delete({first, 0}, {last + 1, 0});
  } else if (first > 0) {
    Buf->Delete({first - 1, Buf->LineLen(first - 1)}, {last, Buf->LineLen(last)});
  } else {
    Buf->Delete({0, 0}, {last, Buf->LineLen(last)});
  }
  Buf->EndGroup();
  // The cursor lands on the first non-blank code point of whatever line now sits at the block's
  // old first index.
  int64_t line = std::min(first, Buf->LineCount() - 1);
  buffer::LineView l = Buf->LineRunes(line);
  int64_t col = 0;
  while (col < l.size() && sys::IsBlank(l[col])) ++col;
  Cursor = {line, col};
  endEdit();
}

void View::DuplicateLine() {
  if (Buf->ReadOnly()) return;
  auto [first, last] = selectedLines();
  // The leading newline, inserted at the end of the last line, makes the copy start on a line of
  // its own just below the block.
  std::string t = "\n";
  t += Buf->TextRange({first, 0}, {last, Buf->LineLen(last)});
  int64_t offset = Buf->Clamp(Cursor).Line - first;
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  Buf->Insert({last, Buf->LineLen(last)}, t);
  Buf->EndGroup();
  Cursor = Buf->Clamp({last + 1 + offset, Cursor.Col});
  endEdit();
}

void View::MoveLines(int d) {
  if (Buf->ReadOnly() || (d != -1 && d != 1)) return;
  auto [first, last] = selectedLines();
  // The neighbour is the line just above the block when d is -1 and just below it when d is 1; at
  // the buffer's edge nothing moves.
  int64_t neighbour = d < 0 ? first - 1 : last + 1;
  if (neighbour < 0 || neighbour >= Buf->LineCount()) return;
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  // The block stays put in the line array; only its neighbour travels.
  std::string text = Buf->LineText(neighbour);
  Buf->RemoveLine(neighbour);
  // Moving up, the neighbour's removal shifts the block up one, so index last is then just past
  // the block; moving down, index first is just before it.
  Buf->InsertLine(d < 0 ? last : first, text);
  Buf->EndGroup();
  Cursor = Buf->Clamp({Cursor.Line + d, Cursor.Col});
  Anchor = Buf->Clamp({Anchor.Line + d, Anchor.Col});
  wantCol = -1;
  Buf->SetCursorAfter(Cursor);
}

void View::Indent() {
  if (Buf->ReadOnly()) return;
  const std::string unit = Opts->IndentUnit();
  const auto len = static_cast<int64_t>(unit.size());  // blanks only: bytes are code points
  auto [first, last] = selectedLines();
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  bool cursorMoved = false, anchorMoved = false;
  for (int64_t n = first; n <= last; ++n) {
    // In a multi-line selection empty lines take no indent, so no blank-only lines are made; a
    // single line is always indented.
    if (first != last && Buf->LineLen(n) == 0) continue;
    Buf->Insert({n, 0}, unit);
    cursorMoved |= Cursor.Line == n;
    anchorMoved |= Anchor.Line == n;
  }
  // Only an end whose line took the indent moves; otherwise each Tab would
  // pull the line after a whole-line selection into it.
  if (cursorMoved) Cursor.Col += len;
  if (anchorMoved) Anchor.Col += len;
  Cursor = Buf->Clamp(Cursor);
  Anchor = Buf->Clamp(Anchor);
  wantCol = -1;
  Buf->SetCursorAfter(Cursor);
  // The numbers follow the new nesting in the same step.
  renumberShifted(first, last);
  Buf->EndGroup();
}

void View::Outdent() {
  if (Buf->ReadOnly()) return;
  const int64_t w = Opts->EffectiveTabWidth();
  auto [first, last] = selectedLines();
  Buf->BeginGroup();
  Buf->NoteCursor(Cursor);
  bool shifted = false;
  for (int64_t n = first; n <= last; ++n) {
    buffer::LineView l = Buf->LineRunes(n);
    int64_t k = 0;
    // One leading tab, or else up to a tab width of leading spaces, is removed: with width 4, six
    // spaces lose four.
    if (!l.empty() && l[0] == '\t') {
      k = 1;
    } else {
      while (k < w && k < l.size() && l[k] == ' ') ++k;
    }
    if (k == 0) continue;
    shifted = true;
    Buf->Delete({n, 0}, {n, k});
    if (Cursor.Line == n) Cursor.Col = std::max<int64_t>(0, Cursor.Col - k);
    if (Anchor.Line == n) Anchor.Col = std::max<int64_t>(0, Anchor.Col - k);
  }
  Cursor = Buf->Clamp(Cursor);
  Anchor = Buf->Clamp(Anchor);
  wantCol = -1;
  Buf->SetCursorAfter(Cursor);
  // The numbers follow the new nesting in the same step.
  if (shifted) renumberShifted(first, last);
  Buf->EndGroup();
}

void View::Tab() {
  if (Buf->ReadOnly()) return;
  // A whole-line selection (column 0 to column 0 of the next line) is
  // indented, never replaced by the indent.
  bool multiLine = HasSelection() && SelStart().Line != SelEnd().Line;
  // Tab on a list marker, with AutoList and no selection, indents the line instead of inserting
  // blanks.
  if (multiLine || (Opts->AutoList && !HasSelection() && inListMarker())) {
    Indent();
  } else {
    Insert(Opts->IndentUnit());
  }
}

bool View::Copy() {
  if (HasSelection()) {
    sys::Copy(buffer::AsText(SelectedText()));
  } else {
    // With no selection the cursor's whole line is copied, with a newline added.
    sys::Copy(buffer::AsText(Buf->LineText(Buf->Clamp(Cursor).Line) + "\n"));
  }
  return true;
}

bool View::Cut() {
  if (Buf->ReadOnly()) return false;
  if (!HasSelection()) {
    sys::Copy(buffer::AsText(Buf->LineText(Buf->Clamp(Cursor).Line) + "\n"));
    // DeleteLine makes its own undo group and places the cursor itself.
    DeleteLine();
    return true;
  }
  sys::Copy(buffer::AsText(SelectedText()));
  Buf->BeginGroup();
  beginEdit();
  Buf->EndGroup();
  endEdit();
  return true;
}

bool View::Paste() {
  if (Buf->ReadOnly()) return false;
  std::string text = sys::Paste();
  if (text.empty()) return false;
  Insert(text);
  return true;
}

void View::PasteText(std::string_view text) {
  if (text.empty() || Buf->ReadOnly()) return;
  std::string_view url = trim(text);
  // Pasting a URL over a selection with no newline or brackets turns the selection into a Markdown
  // link, [text](url), with the URL trimmed; otherwise the text is inserted as given.
  if (HasSelection() && isURL(url)) {
    std::string sel = SelectedText();
    if (sel.find_first_of("\n[]") == std::string::npos) {
      std::string link = "[" + sel + "](" + std::string(url) + ")";
      Buf->BeginGroup();
      Buf->NoteCursor(Cursor);
      Cursor = Buf->Replace(SelStart(), SelEnd(), link);
      Buf->EndGroup();
      endEdit();
      return;
    }
  }
  Insert(text);
}

bool View::Undo() {
  auto p = Buf->Undo();
  if (!p) return false;
  // Cursor and anchor both go to the place undo reports, so any selection collapses there.
  Cursor = Anchor = *p;
  wantCol = -1;
  return true;
}

bool View::Redo() {
  auto p = Buf->Redo();
  if (!p) return false;
  Cursor = Anchor = *p;
  wantCol = -1;
  return true;
}

}  // namespace kiv::editor
