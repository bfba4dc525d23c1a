// Drives one view through a sequence of edits, motions, clipboard and
// layout calls chosen by the input, and checks after every step that the
// cursor and selection stay inside the text, that the text stays valid UTF-8
// and that the layout agrees with the view's size. At the end the whole
// history is undone (giving back the starting text) and redone (giving back
// the final text).
//
// Input: byte 0 chooses the starting switches, byte 1 the length n of the
// starting text, then n bytes of text, then the operations, one byte each
// followed by the argument bytes the operation reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "buffer/buffer.h"
#include "buffer/line.h"
#include "buffer/text.h"
#include "editor/options.h"
#include "editor/view.h"
#include "sys/clipboard.h"

using namespace kiv;
using editor::Pos;
using editor::View;

namespace {

// Texts bigger than this stop the run: DuplicateLine over everything doubles
// the document and a few dozen of them would exhaust memory.
constexpr int64_t kMaxChars = 1 << 16;

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "edit_fuzz: invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

std::string show(Pos p) { return std::to_string(p.Line) + ":" + std::to_string(p.Col); }

struct Reader {
  const uint8_t* p;
  size_t n;
  bool empty() const { return n == 0; }
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::string_view bytes(size_t k) {
    k = std::min(k, n);
    std::string_view s(reinterpret_cast<const char*>(p), k);
    p += k;
    n -= k;
    return s;
  }
};

// Characters worth typing: the pairs and over-typed closers, list and quote
// markers, blanks, line breaks and code points of every stored width.
constexpr char32_t kRunes[] = {
    'a',    'b',    'Z',    '1',    '9',    ' ',    '\t',    '\n',    '\r',    '-',    '*',
    '+',    '.',    ')',    '>',    '#',    '(',    '[',    '{',     '<',     '"',    '\'',
    '`',    '_',    '~',    '=',    ']',    '}',    '/',    '\\',    0xE9,    0x301,  0x4E2D,
    0xFF21, 0x200B, 0xFFFD, 0x1F600, 0x10FFFF, 0x2014, 0xA0, 0x3000, 0,
};

char32_t runeFrom(Reader& in) {
  uint8_t b = in.byte();
  if (b < 0xF0) return kRunes[b % std::size(kRunes)];
  // Any scalar value.
  uint32_t r = (static_cast<uint32_t>(b & 0x0F) << 16 | static_cast<uint32_t>(in.byte()) << 8 | in.byte()) % 0x110000;
  if (r >= 0xD800 && r <= 0xDFFF) r = 0xFFFD;
  return r;
}

constexpr std::string_view kPieces[] = {
    "x", "- ", "1. ", "> ", "\n", "\r\n", "\t", "  ", "```\n", "# h\n", "[ ] ", "é", "中", "😀",
    "\xff", "\xe4\xb8", "https://ex.com", "a\nb\nc", "\r", "**", ")", "\n\n", "9) ",
};

std::string textFrom(Reader& in) {
  uint8_t b = in.byte();
  if (b < 0x80) return std::string(kPieces[b % std::size(kPieces)]);
  return std::string(in.bytes(b & 0x1F));
}

Pos posFrom(Reader& in, const buffer::Buffer& b) {
  int64_t lines = b.LineCount();
  uint8_t l = in.byte(), c = in.byte();
  // Mostly inside the text, sometimes just past either end.
  int64_t line = static_cast<int64_t>(l % (lines + 2)) - 1;
  int64_t col = static_cast<int64_t>(c % (b.LineLen(std::clamp<int64_t>(line, 0, lines - 1)) + 3)) - 1;
  return {line, col};
}

void checkPos(const buffer::Buffer& b, Pos p, const char* what) {
  if (p.Line < 0 || p.Line >= b.LineCount() || p.Col < 0 || p.Col > b.LineLen(p.Line)) {
    fail(what, show(p) + " outside " + std::to_string(b.LineCount()) + " lines, line length " +
                   std::to_string(b.LineLen(p.Line)));
  }
}

void checkLayout(const View& v) {
  const buffer::Buffer& b = *v.Buf;
  // The cursor's line wraps into adjacent rows covering it exactly.
  auto segs = v.Segments(v.Cursor.Line);
  int64_t len = b.LineLen(v.Cursor.Line);
  if (segs.empty() || segs.front().Start != 0 || segs.back().End != len) fail("segments do not cover the line");
  for (size_t i = 0; i < segs.size(); ++i) {
    if (segs[i].Start >= segs[i].End && len > 0) {
      fail("empty segment", std::to_string(segs[i].Start) + "-" + std::to_string(segs[i].End) + " of line " +
                                std::to_string(v.Cursor.Line) + " of length " + std::to_string(len));
    }
    if (i > 0 && segs[i].Start != segs[i - 1].End) fail("segments not adjacent");
  }
  if (!v.Opts->Wrap && segs.size() != 1) fail("several segments without wrapping");

  auto rows = v.VisibleRows();
  int64_t h = std::max(v.Height, 0);
  if (static_cast<int64_t>(rows.size()) > h) fail("more rows than the height");
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (r.Line < 0 || r.Line >= b.LineCount()) fail("row outside the document");
    if (r.Seg.Start < 0 || r.Seg.End > b.LineLen(r.Line) || r.Seg.Start > r.Seg.End) fail("row segment outside its line");
    if (r.First != (r.Seg.Start == 0)) fail("row First flag wrong");
    if (i > 0) {
      const auto& q = rows[i - 1];
      bool next = (r.Line == q.Line && r.Seg.Start == q.Seg.End) || (r.Line == q.Line + 1 && r.Seg.Start == 0);
      if (!next) fail("rows not consecutive");
    }
  }
  // Fewer rows than the height only when the document ran out.
  if (static_cast<int64_t>(rows.size()) < h && !rows.empty()) {
    const auto& last = rows.back();
    if (last.Line != b.LineCount() - 1 || last.Seg.End != b.LineLen(last.Line)) fail("rows stop before the end");
  }
  if (h > 0 && rows.empty() && b.LineCount() > 0 && v.TopLine < b.LineCount()) fail("no rows on a screen with room");

  auto sp = v.CursorScreenPos();
  if (sp.Visible && (sp.Y < 0 || sp.Y >= h)) fail("cursor drawn outside the rows", std::to_string(sp.Y));
}

struct Fuzz {
  std::unique_ptr<buffer::Buffer> buf;
  editor::Options opts;
  View* view = nullptr;
  int64_t clock = 0;
  bool trace = std::getenv("EDIT_FUZZ_TRACE") != nullptr;
  // Every text seen between two steps: undo and redo only ever go back to
  // one of them.
  std::unordered_set<size_t> seen;

  // A text between the calls of one step, which undo may come back to.
  void note() { seen.insert(std::hash<std::string>()(buf->Text())); }

  void checkSeen(const char* what) {
    if (!seen.count(std::hash<std::string>()(buf->Text()))) fail(what);
  }

  void check(int op) {
    const buffer::Buffer& b = *buf;
    const View& v = *view;
    std::string where = "after op " + std::to_string(op);
    if (b.LineCount() < 1) fail("no lines", where);
    checkPos(b, v.Cursor, ("cursor " + where).c_str());
    checkPos(b, v.Anchor, ("anchor " + where).c_str());
    std::string text = b.Text();
    // Bytes that are not UTF-8 are kept, each in the one form the buffer
    // hands them out in; readers of the text get valid UTF-8.
    std::string scratch;
    if (buffer::CleanText(text, scratch) != text) fail("text is not in the buffer's own form", where);
    std::string readable = buffer::AsText(text);
    if (buffer::FirstInvalid(readable) != readable.size()) fail("text as read is not valid UTF-8", where);
    seen.insert(std::hash<std::string>()(text));
    for (int64_t l = 0; l < b.LineCount(); ++l) {
      std::string t = b.LineText(l);
      if (t.find_first_of("\r\n") != std::string::npos) fail("line break inside a line", where);
      if (buffer::RuneCount(t) != b.LineLen(l)) fail("line length disagrees with its text", where);
    }
    auto st = v.SelectionStats();
    if (v.HasSelection()) {
      std::string sel = v.SelectedText();
      if (st.Chars != buffer::RuneCount(sel)) fail("selection count disagrees with the selected text", where);
      if (st.Lines != v.SelEnd().Line - v.SelStart().Line + 1) fail("selection line count wrong", where);
    }
    // Every frame scrolls to the cursor before it draws.
    view->EnsureVisible();
    if (v.Height > 0 && !v.CursorScreenPos().Visible) fail("cursor not on screen after EnsureVisible", where);
    checkLayout(v);
    if (trace) {
      std::fprintf(stderr, "op %d: cursor %s anchor %s top %lld/%lld size %dx%d text %s\n", op, show(v.Cursor).c_str(),
                   show(v.Anchor).c_str(), static_cast<long long>(v.TopLine), static_cast<long long>(v.TopSeg),
                   v.Width, v.Height, text.c_str());
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The clipboard stays in this process: with no display there is no tool
  // to start, and no terminal hook is installed.
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DISPLAY");
  sys::SetTerminalCopy({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  uint8_t sw = in.byte();
  size_t textLen = in.byte();
  std::string start(in.bytes(textLen));

  auto loaded = buffer::FromBytes(start);
  if (!loaded) fail("FromBytes failed", loaded.error().Message());
  Fuzz f;
  f.buf = std::move(*loaded);
  f.buf->SetUndoClock([&f] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(f.clock)); });
  f.opts.Wrap = sw & 1;
  f.opts.UseSpaces = sw & 2;
  f.opts.AutoPair = sw & 4;
  f.opts.AutoList = sw & 8;
  f.opts.AutoIndent = sw & 16;
  f.opts.TypewriterMode = (sw & 0xE0) == 0xE0;
  f.opts.TabWidth = (sw >> 5) + 1;
  View view(f.buf.get(), &f.opts);
  view.Width = 20 + (sw & 0x1F);
  view.Height = 5 + (sw >> 5);
  f.view = &view;
  sys::Copy("");

  const std::string initial = f.buf->Text();
  f.check(-1);

  while (!in.empty() && f.buf->CountChars() < kMaxChars) {
    uint8_t op = in.byte();
    f.clock += 50;
    buffer::Buffer& b = *f.buf;
    View& v = view;
    const bool ro = b.ReadOnly();
    const uint64_t version = b.Version();
    const std::string before = ro ? b.Text() : std::string();
    bool ext = op & 0x80;
    switch (op & 0x7F) {
      case 0: v.InsertRune(runeFrom(in)); break;
      case 1: v.InsertRune(runeFrom(in)); break;
      case 2: v.InsertNewline(); break;
      case 3: v.Backspace(); break;
      case 4: v.Delete(); break;
      case 5: v.DeleteWordLeft(); break;
      case 6: v.DeleteWordRight(); break;
      case 7: v.DeleteToLineEnd(); break;
      case 8: v.DeleteToLineStart(); break;
      case 9: v.DeleteLine(); break;
      case 10: v.DuplicateLine(); break;
      case 11: v.MoveLines(ext ? 1 : -1); break;
      case 12: v.Tab(); break;
      case 13: v.Indent(); break;
      case 14: v.Outdent(); break;
      case 15: v.InsertHardBreak(); break;
      case 16: v.Cut(); break;
      case 17:
        v.Copy();
        if (v.HasSelection() && sys::Paste() != buffer::AsText(v.SelectedText())) {
          fail("the clipboard does not hold the copied text");
        }
        break;
      case 18: v.Paste(); break;
      case 19: v.PasteText(textFrom(in)); break;
      case 20: v.Insert(textFrom(in)); break;
      case 21:
        if (v.Undo()) f.checkSeen("undo gives a text never seen before");
        break;
      case 22:
        if (v.Redo()) f.checkSeen("redo gives a text never seen before");
        break;
      case 23: v.SelectAll(); break;
      case 24: v.SelectLine(); break;
      case 25: v.SelectWord(); break;
      case 26: {
        Pos a = posFrom(in, b), c = posFrom(in, b);
        v.SetSelection(a, c);
        break;
      }
      case 27:
      case 28: {
        // Without a selection a step left and a step right cancel out.
        Pos was = v.Cursor;
        bool plain = !v.HasSelection() && !ext;
        bool right = (op & 0x7F) == 28;
        if (right) v.MoveRight(ext);
        else v.MoveLeft(ext);
        if (plain && v.Cursor != was) {
          Pos moved = v.Cursor;
          if (right) v.MoveLeft(false);
          else v.MoveRight(false);
          if (v.Cursor != was) fail("a step back does not return", show(was) + " " + show(moved) + " " + show(v.Cursor));
          v.moveTo(moved, false);
        }
        break;
      }
      case 29: v.MoveWordLeft(ext); break;
      case 30: v.MoveWordRight(ext); break;
      case 31: v.MoveUp(ext); break;
      case 32: v.MoveDown(ext); break;
      case 33: v.MoveHome(ext); break;
      case 34: v.MoveEnd(ext); break;
      case 35: v.MoveDocStart(ext); break;
      case 36: v.MoveDocEnd(ext); break;
      case 37: v.MovePage(in.byte() & 1 ? 1 : -1, ext); break;
      case 38: v.MoveParagraph(in.byte() & 1 ? 1 : -1, ext); break;
      case 39: v.MoveToLine(static_cast<int64_t>(in.byte()) - 2, ext); break;
      case 40: v.MoveHeading(ext ? 1 : -1); break;
      case 41: v.ClearSelection(); break;
      case 42: v.Width = in.byte() % 130; break;
      case 43: v.Height = in.byte() % 60; break;
      case 44: f.opts.Wrap = !f.opts.Wrap; break;
      case 45: f.opts.TabWidth = static_cast<int>(in.byte() % 18) - 1; break;
      case 46: f.opts.WrapColumn = in.byte() % 100; break;
      case 47: f.opts.UseSpaces = !f.opts.UseSpaces; break;
      case 48: f.opts.AutoPair = !f.opts.AutoPair; break;
      case 49: f.opts.AutoList = !f.opts.AutoList; break;
      case 50: f.opts.AutoIndent = !f.opts.AutoIndent; break;
      case 51: f.opts.ScrollOff = in.byte() % 12; break;
      case 52: f.opts.TypewriterMode = !f.opts.TypewriterMode; break;
      case 53: v.EnsureVisible(); break;
      case 54: v.CenterCursor(); break;
      case 55: v.ScrollBy(static_cast<int8_t>(in.byte())); break;
      case 56: {
        // A click: the cell's position becomes the cursor.
        int x = in.byte() % 140, y = in.byte() % 70;
        auto hit = v.posAtScreen(x, y);
        checkPos(b, hit.At, "position from the screen");
        v.moveTo(hit.At, ext);
        break;
      }
      case 57: (void)v.CursorScreenPos(); break;
      case 58: {
        int64_t line = v.Cursor.Line;
        int64_t col = v.colFromDisplay(line, in.byte());
        if (col < 0 || col > b.LineLen(line)) fail("column from display outside the line");
        break;
      }
      case 59: b.SetReadOnly(!b.ReadOnly()); break;
      case 60: f.clock += 5000; break;
      case 61: {
        static constexpr std::string_view kMarks[] = {"**", "_", "`", "~~", "==", "[[", "$"};
        std::string_view m = kMarks[in.byte() % std::size(kMarks)];
        v.wrapSelection(m, m == "[[" ? "]]" : m);
        break;
      }
      case 62: v.renumberList(v.Cursor.Line); break;
      case 63: {
        // A step undone and redone at once leaves the text as it was.
        std::string was = b.Text();
        if (v.Undo()) {
          if (!v.Redo()) fail("an undone step cannot be redone");
          if (b.Text() != was) fail("undo and redo do not restore the text");
        }
        break;
      }
      case 64: {
        // Moving lines there and back again gives the text back.
        std::string was = b.Text();
        int d = in.byte() & 1 ? 1 : -1;
        uint64_t ver = b.Version();
        v.MoveLines(d);
        f.note();
        if (b.Version() != ver) {
          v.MoveLines(-d);
          if (b.Text() != was) fail("moving lines back does not restore the text");
        }
        break;
      }
      case 65: {
        std::string was = b.Text();
        Pos c = v.Cursor, a = v.Anchor;
        v.Indent();
        f.note();
        v.Outdent();
        if (b.Text() != was) fail("outdent does not undo indent");
        if (!ro && (v.Cursor != c || v.Anchor != a)) {
          fail("indent and outdent move the selection", show(a) + "-" + show(c) + " became " + show(v.Anchor) + "-" +
                                                            show(v.Cursor));
        }
        break;
      }
      case 66: {
        std::string was = b.Text();
        v.ClearSelection();
        v.DuplicateLine();
        f.note();
        v.DeleteLine();
        if (b.Text() != was) fail("deleting a duplicated line does not restore the text");
        break;
      }
      default: {
        // The rest of the byte values type plain text, the commonest input.
        static constexpr char32_t kPlain[] = {'a', 'b', ' ', '(', '"', '*', '-', '\n', '1', '.', 0xE9, 0x4E2D};
        v.InsertRune(kPlain[op % std::size(kPlain)]);
        break;
      }
    }
    if (ro && b.Text() != before) fail("a read-only buffer changed", "op " + std::to_string(op & 0x7F));
    // Motion, selection, clipboard reads, layout and settings leave the text alone.
    int kind = op & 0x7F;
    bool pure = kind == 17 || (kind >= 23 && kind <= 60);
    if (pure && b.Version() != version) fail("a motion changed the text", "op " + std::to_string(kind));
    f.check(op & 0x7F);
  }

  // The whole history, backwards and forwards again.
  f.buf->SetReadOnly(false);
  f.clock += 5000;
  const std::string last = f.buf->Text();
  int undos = 0;
  while (view.Undo()) {
    f.checkSeen("undo gives a text never seen before");
    f.check(-2);
    if (++undos > 100000) fail("undo never ends");
  }
  if (f.buf->Text() != initial) fail("undoing everything does not restore the starting text");
  // Steps undone before the end stay redoable after the ones undone here.
  for (int i = 0; i < undos; ++i) {
    if (!view.Redo()) fail("fewer redo steps than undo steps");
    f.checkSeen("redo gives a text never seen before");
    f.check(-3);
  }
  if (f.buf->Text() != last) fail("redoing everything does not restore the final text");
  for (int i = 0; view.Redo(); ++i) {
    f.check(-3);
    if (i > 100000) fail("redo never ends");
  }
  return 0;
}
