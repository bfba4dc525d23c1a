/*
 * Each editing key runs through change, which does nothing on a read-only buffer; otherwise it
 * notes the cursor, opens an undo group, deletes any selection, applies the key's own edit where
 * the selection began, closes the group and moves the cursor to the position the edit returns.
 */
#include "ui/editing.h"

namespace kiv::ui {

namespace {

using buffer::Pos;

// Runs one change as one undo step with the cursor remembered around it.
template <class F>
void change(editor::View& v, F f) {
  buffer::Buffer& b = *v.Buf;
  if (b.ReadOnly()) return;
  b.NoteCursor(v.Cursor);
  b.BeginGroup();
  Pos at = v.Cursor;
  if (v.HasSelection()) {
    at = v.SelStart();
    b.Delete(v.SelStart(), v.SelEnd());
  }
  at = f(b, at);
  b.EndGroup();
  b.SetCursorAfter(at);
  v.moveTo(at, false);
  v.wantCol = -1;
}

}  // namespace

void typeText(editor::View& v, std::string_view text) {
  change(v, [&](buffer::Buffer& b, Pos at) { return b.Insert(at, text); });
}

void typeNewline(editor::View& v) {
  change(v, [](buffer::Buffer& b, Pos at) { return b.Insert(at, "\n"); });
}

void typeBackspace(editor::View& v) {
  if (!v.HasSelection() && v.Cursor == Pos{0, 0}) return;
  change(v, [&](buffer::Buffer& b, Pos at) {
    if (v.HasSelection()) return at;  // the selection was the deletion
    // At column 0 the deletion crosses the line break to the previous line's end; position {0, 0}
    // never gets here, because of the early return.
    Pos from = at.Col > 0 ? Pos{at.Line, at.Col - 1} : Pos{at.Line - 1, b.LineLen(at.Line - 1)};
    b.Delete(from, at);
    return from;
  });
}

void typeDelete(editor::View& v) {
  const buffer::Buffer& rb = *v.Buf;
  Pos c = v.Cursor;
  // At the end of the last line there is no next character or line break to delete.
  if (!v.HasSelection() && c.Line == rb.LineCount() - 1 && c.Col >= rb.LineLen(c.Line)) return;
  change(v, [&](buffer::Buffer& b, Pos at) {
    if (v.HasSelection()) return at;
    // At a line's end the line break is deleted, joining the next line onto this one.
    Pos to = at.Col < b.LineLen(at.Line) ? Pos{at.Line, at.Col + 1} : Pos{at.Line + 1, 0};
    b.Delete(at, to);
    return at;
  });
}

bool undoStep(editor::View& v, bool redo) {
  auto p = redo ? v.Buf->Redo() : v.Buf->Undo();
  if (!p) return false;
  v.moveTo(v.Buf->Clamp(*p), false);
  v.wantCol = -1;
  return true;
}

}  // namespace kiv::ui
