// One document on a rectangle of cells: cursor, selection, soft wrapping and
// scrolling. Three units meet here and stay apart: buffer columns count code
// points (col), screen columns count cells (x), rows count wrapped segments.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/search.h"
#include "editor/options.h"

namespace kiv::editor {

class Highlighter;
using buffer::Pos;
using buffer::Range;

// One soft-wrapped piece of a line: code points [Start, End), drawn after
// Indent cells of blank space (0 on a line's first segment).
struct Segment {
  int64_t Start = 0;
  int64_t End = 0;
  int Indent = 0;

  bool operator==(const Segment&) const = default;
};

// One screen row: a segment of a document line.
struct VisualRow {
  int64_t Line = 0;
  Segment Seg;
  bool First = false;  // the line's first segment, where the gutter shows its number

  bool operator==(const VisualRow&) const = default;
};

struct ScreenPos {
  int X = 0;
  int Y = 0;
  bool Visible = false;
};

struct ScreenHit {
  Pos At;
  bool BeyondText = false;  // the cell lies right of the row's text
};

// A replacement of the start of one line: its first OldLen code points
// become NewText.
struct lineEdit {
  int64_t Line = 0;
  int64_t OldLen = 0;
  std::string NewText;
};

// One grapheme cluster of a line, as the screen shows it: it starts at a
// column the caller knows, ends at End and takes Width cells.
struct Glyph {
  int64_t End = 0;
  int Width = 0;
};

struct SelectionCount {
  int64_t Chars = 0;
  int64_t Lines = 0;
};

class View {
 public:
  // NewView: nothing selected, scrolled to the top, no remembered column.
  View(buffer::Buffer* buf, const Options* opts) : Buf(buf), Opts(opts) {}

  buffer::Buffer* Buf;  // owned by the document's tab
  const Options* Opts;  // shared by every view
  Pos Cursor;
  Pos Anchor;
  int64_t TopLine = 0;
  int64_t TopSeg = 0;
  int64_t LeftCol = 0;  // horizontal scroll in cells; 0 while wrapping
  int Width = 0;
  int Height = 0;
  // The display column vertical motion keeps; -1 when none is remembered.
  int64_t wantCol = -1;
  std::shared_ptr<buffer::Matcher> Matcher;
  Range LastFind;
  bool HasLastFind = false;
  // The document's highlighter, which knows where fenced code, front matter
  // and display math lie; there Markdown markers do not pair and Enter does
  // not continue lists. Without one every line counts as prose.
  Highlighter* HL = nullptr;

  // --- Geometry (layout.cpp) ---
  // Cells taken by r drawn at display column col (tabs reach the next stop).
  int runeWidth(char32_t r, int64_t col) const;
  // The cluster that starts at column i of r, drawn at display column col.
  // Everything that measures or moves goes cluster by cluster, so the
  // cursor never stops inside a flag or between a letter and its accent.
  Glyph glyphAt(const buffer::LineView& r, int64_t i, int64_t col) const;
  // The cluster boundary before / after column col of a line, and col moved
  // back to the start of the cluster it lies inside.
  int64_t prevCluster(int64_t line, int64_t col) const;
  int64_t nextCluster(int64_t line, int64_t col) const;
  int64_t snapCluster(int64_t line, int64_t col) const;
  int64_t displayCol(int64_t line, int64_t col) const;
  int64_t CursorDisplayCol() const { return displayCol(Cursor.Line, Cursor.Col); }
  int64_t colFromDisplay(int64_t line, int64_t x) const;
  int64_t colInSegment(int64_t line, const Segment& seg, int64_t x) const;
  int wrapWidth() const;
  std::vector<Segment> Segments(int64_t line) const;
  int hangingIndent(const buffer::LineView& r, int width) const;
  std::vector<VisualRow> VisibleRows() const;
  int64_t cursorSegment() const;
  ScreenPos CursorScreenPos() const;
  ScreenHit posAtScreen(int x, int y) const;
  // Where a walk along row to display cell x (counted from the line's
  // start) may begin: a cluster's start at or before the cell, and its
  // display column. Without wrapping a long line starts from the columns
  // kept for it, so a walk costs what the screen shows.
  struct RowWalk {
    int64_t Col = 0;
    int64_t X = 0;
  };
  RowWalk walkStart(const VisualRow& row, int64_t x) const;
  void ScrollBy(int64_t n);
  void EnsureVisible();
  void CenterCursor() { centerOnCursor(); }
  void centerOnCursor();
  // Visual rows from the first place to the second (negative when it is
  // above); ok is false once the count passes limit.
  int64_t rowsBetween(int64_t line1, int64_t seg1, int64_t line2, int64_t seg2, int64_t limit, bool& ok) const;
  void clampScroll();
  void ensureHorizontal();
  int64_t segmentCount(int64_t line) const {
    return Opts->Wrap ? static_cast<int64_t>(segs(line)->size()) : 1;
  }

  // --- Motion and selection (view.cpp) ---
  void moveTo(Pos p, bool extend);
  void MoveLeft(bool extend);
  void MoveRight(bool extend);
  void MoveWordLeft(bool extend);
  void MoveWordRight(bool extend);
  void MoveUp(bool extend) { moveVertical(-1, extend); }
  void MoveDown(bool extend) { moveVertical(1, extend); }
  void moveVertical(int d, bool extend);
  void MoveHome(bool extend);
  void MoveEnd(bool extend);
  void MoveDocStart(bool extend);
  void MoveDocEnd(bool extend);
  void MovePage(int dir, bool extend);
  void MoveParagraph(int dir, bool extend);
  void MoveToLine(int64_t n, bool extend);
  bool MoveHeading(int dir);

  bool HasSelection() const { return Anchor != Cursor; }
  void ClearSelection() { Anchor = Cursor; }
  void SetSelection(Pos a, Pos b);
  // The selection's earlier and later ends.
  Pos SelStart() const { return Anchor < Cursor ? Anchor : Cursor; }
  Pos SelEnd() const { return Anchor < Cursor ? Cursor : Anchor; }
  bool SelectWord();
  void SelectLine();
  void SelectAll();
  std::string SelectedText() const;
  SelectionCount SelectionStats() const;

  // --- Editing (actions.cpp) ---
  // Each does nothing on a read-only buffer and, except where noted, ends
  // with nothing selected.
  void Insert(std::string_view text);
  // Typing one character, with pairing and wrapping when AutoPair is on.
  void InsertRune(char32_t r);
  void InsertNewline();
  void InsertHardBreak();
  void Backspace();
  void Delete();
  void DeleteWordLeft();
  void DeleteWordRight();
  void DeleteToLineEnd();
  void DeleteToLineStart();
  void DeleteLine();
  void DuplicateLine();
  // Moves the selected lines one line up (d = -1) or down (d = +1).
  void MoveLines(int d);
  // Indent and Outdent keep a selection, shifted with its lines.
  void Indent();
  void Outdent();
  void Tab();
  bool Copy();
  bool Cut();
  bool Paste();
  // Text that arrives in one piece (a terminal paste, the middle button).
  void PasteText(std::string_view text);
  bool Undo();
  bool Redo();

  // --- Search (search.cpp), with Matcher; each returns whether it did something ---
  // Select the next or previous match, wrapping around the document. A
  // selected match moves on to the one after it.
  bool FindNext();
  bool FindPrev();
  // Replaces the selection when it is the match last found and still a
  // match of Matcher, then finds the next one. Any other selection is not
  // replaced: the next match is found instead (false is returned).
  bool ReplaceCurrent(std::string_view tmpl);
  // Every match, as one undo step; returns how many.
  int64_t ReplaceAll(std::string_view tmpl);
  // The matches given, found for Matcher on the text as it is now and in
  // document order, as one undo step (what ReplaceAll does when they were
  // gathered a part at a time); returns how many.
  int64_t ReplaceMatches(std::span<const Range> matches, std::string_view tmpl);
  // Where FindNext (dir > 0) or FindPrev starts looking, for a search that
  // runs in slices and must find what they would.
  Pos FindFrom(int dir) const;
  // Selects m as the match last found.
  void SelectFound(const Range& m);
  void ClearSearch();

  // Shared with the Markdown commands.
  // The lines a line command works on; a selection ending at column 0 does
  // not take in the line it ends on.
  std::pair<int64_t, int64_t> selectedLines() const;
  bool continueList();
  // Numbers the ordered list line n belongs to from its first item on.
  // Items of a list may have nested lines between them.
  void renumberList(int64_t line);
  // Numbers the ordered lists of lines [from, to], nesting included, and
  // returns how many changed. Without a shifted range, every list from its
  // own first number. With one (lines first to last just indented or
  // outdented), only the lists open at first or beginning from first to
  // last + 1, and of those a list nested right under an item starts at 1.
  int64_t renumberLines(int64_t from, int64_t to, std::optional<std::pair<int64_t, int64_t>> shifted);
  // Renumbers the lists around lines first to last after they moved a level.
  void renumberShifted(int64_t first, int64_t last);
  void applyLineEdits(const std::vector<lineEdit>& edits);
  bool inListMarker() const;
  bool autoPair(char32_t r);
  // Leaves the inner text selected, so the same key again unwraps it.
  void wrapSelection(std::string_view open, std::string_view close);
  Pos beginEdit();
  void endEdit();
  // Line n lies inside fenced code, front matter or display math.
  bool inBlock(int64_t line);

  // --- Markdown commands (format.cpp, table.cpp) ---
  // Each is one undo step, keeps the cursor on the same text and does
  // nothing on a read-only buffer.
  // Wraps the selection, or the word at the cursor, in marker, or takes the
  // marker off when it is already there; the text stays selected.
  void toggleInline(std::string_view marker);
  void ToggleBold() { toggleInline("**"); }
  void ToggleItalic() { toggleInline("*"); }
  void ToggleStrikethrough() { toggleInline("~~"); }
  void ToggleHighlight() { toggleInline("=="); }
  void ToggleCodeSpan() { toggleInline("`"); }
  void ToggleMath() { toggleInline("$"); }
  void ToggleComment() { toggleInline("%%"); }
  // Sets level 1 to 6 on the selected lines, or removes it when every one
  // already has it.
  void ToggleHeading(int level);
  // None, 1, 2, ... 6, none.
  void CycleHeading();
  void RemoveHeading();
  void ToggleQuote();
  void ToggleBulletList() { toggleList("-", false); }
  void ToggleNumberedList() { toggleList("1.", true); }
  void toggleList(std::string_view marker, bool ordered);
  void ToggleTaskList();
  void ToggleTaskDone();
  // Renumbers every ordered list; returns how many changed.
  int64_t RenumberLists();
  void InsertLink(std::string_view url);
  void InsertWikiLink(std::string_view note);
  void InsertImage(std::string_view path);
  void InsertCodeBlock(std::string_view language);
  void InsertCallout(std::string_view type);
  void InsertFootnote();
  void InsertHorizontalRule();
  // text on lines of its own, the cursor after it.
  void insertBlock(std::string_view text);
  std::string nextFootnoteLabel() const;
  // A skeleton table: columns below 1 become 3, rows below 1 become 2.
  void InsertTable(int columns, int rows);
  // Realigns the table around the cursor; false when there is none.
  bool FormatTable();
  // The first and last line of the table around line; {-1, -1} for none.
  std::pair<int64_t, int64_t> tableBounds(int64_t line) const;

 private:
  using segList = std::shared_ptr<const std::vector<Segment>>;
  // The wrap of one line, cached per line, buffer version and settings so
  // that scrolling through a very long line does not rewrap it every time.
  segList segs(int64_t line) const;
  std::vector<Segment> wrap(int64_t line) const;
  Pos wordStart() const;
  Pos wordEnd() const;
  // The column vertical motion remembers for the cursor.
  int64_t rememberedCol() const;
  // The column wantCol reaches in one row of a line.
  int64_t rowCol(int64_t line, const Segment& seg, bool lastRow) const;
  Pos lineEnd(int64_t line) const { return {line, Buf->LineLen(line)}; }
  Pos docEnd() const { return lineEnd(Buf->LineCount() - 1); }

  struct segCacheEntry {
    int64_t line = -1;
    uint64_t version = 0;
    int width = 0;
    int tab = 0;
    bool wrap = false;
    segList segs;
  };
  mutable std::array<segCacheEntry, 64> segCache_;

  // Lines longer than this keep what is derived from them up to date edit
  // by edit (layout.cpp), so typing in a line of millions of code points
  // costs what the edit touched.
  static constexpr int64_t kLongLine = 20000;
  struct longWrap {
    int64_t line = -1;
    uint64_t version = 0;
    int width = 0;
    int tab = 0;
    int hang = 0;
    std::shared_ptr<std::vector<Segment>> segs;
    std::vector<int64_t> seen;  // per row: one past the last code point its layout looked at
  };
  // Two, so that the cursor's line and another on screen do not evict each other.
  mutable std::array<longWrap, 2> long_;
  mutable size_t longUsed_ = 0;  // the entry used last
  static constexpr int64_t kColStep = 1024;
  struct longCols {
    int64_t line = -1;
    uint64_t version = 0;
    int tab = 0;
    // x[j]: the display column at pos[j], the first cluster boundary at or
    // after code point j * kColStep.
    std::vector<int64_t> x, pos;
  };
  mutable longCols cols_;
  void longColMarks(int64_t line, int64_t upTo) const;
  int64_t longDisplayCol(int64_t line, int64_t col) const;
  int64_t longColFromDisplay(int64_t line, int64_t x) const;
  RowWalk longMarkBefore(int64_t line, int64_t x) const;
  segList longSegs(int64_t line) const;

  struct statsCache {
    uint64_t version = 0;
    Pos a, b;
    SelectionCount count;
    bool valid = false;
  };
  mutable statsCache stats_;
};

}  // namespace kiv::editor
