/*
 * Keeps a document as an array of rune lines with an undo stack bound to the buffer. Each public
 * edit (Insert, Delete, Replace and the line helpers built on them) first checks read-only, then
 * clamps its positions and hands them to rawInsert or rawDelete. Those change lines_, bump
 * version_, mark the first touched line dirty and note a one-line change in lastChange_. The
 * public call then records the step with the undo stack and sets modified_. Text and TextRange
 * rebuild UTF-8 by joining lines with '\n'. A moved-from buffer is left as a usable empty one-line
 * buffer with its own fresh undo stack.
 */
#include "buffer/buffer.h"

#include <utf8proc.h>

#include <algorithm>
#include <cassert>

#include "buffer/text.h"
#include "buffer/undo.h"
#include "sys/runes.h"
#include "sys/text.h"

namespace kiv::buffer {

namespace {

using sys::IsUnicodeSpace;

}  // namespace

bool IsLetterOrDigit(char32_t r) {
  // ASCII takes a fast path; anything past the last scalar value is rejected before utf8proc is
  // asked.
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9');
  if (r > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

// A combining mark belongs to the word of the letter it sits on ("e" and
// U+0301 are one letter to the reader).
bool IsWordRune(char32_t r) {
  // Underscore and hyphen join words, so "well-known_name" is one word.
  if (r == '_' || r == '-' || IsLetterOrDigit(r)) return true;
  if (r < 0x300 || r > 0x10FFFF) return false;
  auto c = utf8proc_category(static_cast<utf8proc_int32_t>(r));
  return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

// A buffer never has zero lines: even an empty document holds one empty line.
Buffer::Buffer() : undo_(std::make_unique<UndoStack>(*this)) { lines_.emplace_back(); }

Buffer::~Buffer() = default;

Buffer::Buffer(Buffer&& o) noexcept
    : LineEnding(std::move(o.LineEnding)),
      HasBOM(o.HasBOM),
      FinalNewline(o.FinalNewline),
      InvalidBytes(o.InvalidBytes),
      lines_(std::move(o.lines_)),
      arena_(std::move(o.arena_)),
      shared_(std::move(o.shared_)),
      path_(std::move(o.path_)),
      modified_(o.modified_),
      readOnly_(o.readOnly_),
      undo_(std::move(o.undo_)),
      version_(o.version_),
      dirty_(o.dirty_),
      disk_(o.disk_),
      lastChange_(o.lastChange_) {
  // The undo stack holds a reference to its owner, so it must be pointed at the new buffer, and
  // the source gets a fresh stack of its own.
  undo_->Rebind(*this);
  o.lines_.reset({}, 1);
  o.lines_.emplace_back();
  o.undo_ = std::make_unique<UndoStack>(o);
}

Buffer& Buffer::operator=(Buffer&& o) noexcept {
  if (this == &o) return *this;
  LineEnding = std::move(o.LineEnding);
  HasBOM = o.HasBOM;
  FinalNewline = o.FinalNewline;
  InvalidBytes = o.InvalidBytes;
  lines_ = std::move(o.lines_);
  arena_ = std::move(o.arena_);
  shared_ = std::move(o.shared_);
  path_ = std::move(o.path_);
  modified_ = o.modified_;
  readOnly_ = o.readOnly_;
  undo_ = std::move(o.undo_);
  undo_->Rebind(*this);
  // The version never goes backwards, whatever replaced the text.
  version_ = std::max(version_ + 1, o.version_);
  dirty_ = 0;
  disk_ = o.disk_;
  lastChange_ = {};
  o.lines_.reset({}, 1);
  o.lines_.emplace_back();
  o.undo_ = std::make_unique<UndoStack>(o);
  return *this;
}

std::unique_ptr<Buffer> NewBuffer() { return std::make_unique<Buffer>(); }

std::string Buffer::LineText(int64_t n) const {
  if (n < 0 || n >= LineCount()) return "";
  return lines_.View(static_cast<size_t>(n)).Utf8();
}

int64_t Buffer::LineLen(int64_t n) const {
  if (n < 0 || n >= LineCount()) return 0;
  return lines_.Size(static_cast<size_t>(n));
}

LineView Buffer::LineRunes(int64_t n) const {
  if (n < 0 || n >= LineCount()) return {};
  return lines_.View(static_cast<size_t>(n));
}

std::string Buffer::DisplayName() const {
  if (path_.empty()) return "untitled.md";
  // A backslash separates folders only on Windows; elsewhere it is part of
  // the name ("notes\\evil.md" is one file) and is shown.
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  std::string_view p = path_;
  while (p.size() > 1 && kSeparators.find(p.back()) != std::string_view::npos) p.remove_suffix(1);
  auto slash = p.find_last_of(kSeparators);
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// Reports the dirty line once and resets it to kNoDirtyLine.
int64_t Buffer::TakeDirtyLine() {
  int64_t d = dirty_;
  dirty_ = kNoDirtyLine;
  return d;
}

Pos Buffer::Clamp(Pos p) const {
  // A line before the start clamps to the document start, and a line past the end clamps to the
  // end of the last line.
  if (p.Line < 0) return {0, 0};
  if (p.Line >= LineCount()) return {LineCount() - 1, lines_.Size(lines_.size() - 1)};
  return {p.Line, std::clamp<int64_t>(p.Col, 0, LineLen(p.Line))};
}

Pos Buffer::rawInsert(Pos p, std::string_view text) {
  // Columns count runes, not bytes; callers must pass a position already inside the text.
  assert(p.Line >= 0 && p.Line < LineCount() && p.Col >= 0 && p.Col <= LineLen(p.Line));
  std::string scratch;
  text = CleanText(text, scratch);
  ++version_;
  markDirty(p.Line);
  auto li = static_cast<size_t>(p.Line);
  LineView cur = lines_.View(li);
  LineView before = cur.Sub(0, p.Col);
  LineView after = cur.Sub(p.Col, cur.size());
  auto nl = text.find('\n');
  if (nl == std::string_view::npos) {
    Line piece = Line::FromUtf8(text);
    int64_t n = piece.Size();
    // A line that cannot grow in place is rebuilt from its head, the piece and its tail.
    if (!lines_.Edit(li).InsertInPlace(p.Col, piece.View())) lines_.Set(li, Line::Concat({before, piece.View(), after}));
    // lastChange_ holds the version, line, column, runes removed (none) and runes inserted.
    lastChange_ = {version_, p.Line, p.Col, 0, n};
    return {p.Line, p.Col + n};
  }
  // A change spanning lines leaves no one-line record in lastChange_.
  lastChange_ = {};
  // Build every new line first, then splice the line array once.
  std::vector<Line> fresh;
  size_t start = nl + 1;
  for (;;) {
    auto next = text.find('\n', start);
    if (next == std::string_view::npos) break;
    fresh.push_back(Line::FromUtf8(text.substr(start, next - start)));
    start = next + 1;
  }
  Line lastPiece = Line::FromUtf8(text.substr(start));
  int64_t endCol = lastPiece.Size();
  // Example: inserting "x\ny\nz" at column 2 of "abcd" sets the line to "abx", adds "y" and "zcd",
  // and returns {line+2, 1}.
  fresh.push_back(Line::Concat({lastPiece.View(), after}));
  Line first = Line::Concat({before, Line::FromUtf8(text.substr(0, nl)).View()});
  lines_.Set(li, std::move(first));
  auto added = static_cast<int64_t>(fresh.size());
  lines_.insert(li + 1, fresh);
  return {p.Line + added, endCol};
}

void Buffer::rawDelete(Pos a, Pos b) {
  assert(a <= b);
  assert(a.Line >= 0 && b.Line < LineCount() && a.Col >= 0 && a.Col <= LineLen(a.Line) && b.Col >= 0 &&
         b.Col <= LineLen(b.Line));
  ++version_;
  markDirty(a.Line);
  auto la = static_cast<size_t>(a.Line);
  auto lb = static_cast<size_t>(b.Line);
  if (la == lb) {
    lastChange_ = {version_, a.Line, a.Col, b.Col - a.Col, 0};
    // When erasing in place fails, control falls through to the rebuild below.
    if (lines_.Edit(la).EraseInPlace(a.Col, b.Col)) return;
  } else {
    lastChange_ = {};
  }
  LineView va = lines_.View(la);
  LineView vb = lines_.View(lb);
  // The head of the first line and the tail of the last are joined, then the lines from after the
  // first through the last are erased.
  Line joined = Line::Concat({va.Sub(0, a.Col), vb.Sub(b.Col, vb.size())});
  lines_.Set(la, std::move(joined));
  if (lb > la) {
    lines_.erase(la + 1, lb + 1);
  }
}

Pos Buffer::Insert(Pos p, std::string_view text) {
  // A refused or empty insert returns p as given, unclamped.
  if (readOnly_ || text.empty()) return p;
  Pos q = Clamp(p);
  std::string scratch;
  text = CleanText(text, scratch);
  Pos end = rawInsert(q, text);
  // The cleaned text is recorded, so undo and redo replay exactly what went in.
  undo_->record(editKind::insertion, q, text);
  modified_ = true;
  return end;
}

std::string Buffer::Delete(Pos a, Pos b) {
  if (readOnly_) return "";
  if (b < a) std::swap(a, b);
  a = Clamp(a);
  b = Clamp(b);
  // An empty range after clamping records no undo step.
  if (a == b) return "";
  std::string removed = TextRange(a, b);
  rawDelete(a, b);
  undo_->record(editKind::deletion, a, removed);
  modified_ = true;
  return removed;
}

Pos Buffer::Replace(Pos a, Pos b, std::string_view text) {
  if (readOnly_) return a;
  // Grouping makes the delete and the insert undo as one step.
  BeginGroup();
  Delete(a, b);
  // The insert point is the range start, clamped again because the delete may have shortened the
  // text.
  Pos at = Clamp(std::min(a, b));
  Pos end = text.empty() ? at : Insert(at, text);
  EndGroup();
  return end;
}

void Buffer::SetLine(int64_t n, std::string_view text) {
  if (n < 0 || n >= LineCount()) return;
  Replace({n, 0}, {n, LineLen(n)}, text);
}

void Buffer::InsertLine(int64_t n, std::string_view text) {
  if (n < LineCount()) {
    std::string t(text);
    t += '\n';
    Insert({std::max<int64_t>(n, 0), 0}, t);
  } else {
    std::string t = "\n";
    t += text;
    Insert({LineCount() - 1, LineLen(LineCount() - 1)}, t);
  }
}

void Buffer::RemoveLine(int64_t n) {
  if (n < 0 || n >= LineCount()) return;
  // The only line is emptied, since a buffer keeps at least one line.
  if (LineCount() == 1) {
    Replace({0, 0}, {0, LineLen(0)}, "");
  } else if (n == LineCount() - 1) {
    // The last line is removed together with the break before it, as it has none after it.
    Delete({n - 1, LineLen(n - 1)}, {n, LineLen(n)});
  } else {
    Delete({n, 0}, {n + 1, 0});
  }
}

std::string Buffer::Text() const {
  std::string out;
  size_t total = 0;
  for (LineView l : lines_) total += static_cast<size_t>(l.size()) + 1;
  // The reserve adds an eighth over the rune count as room for multibyte characters.
  out.reserve(total + total / 8);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out += '\n';
    lines_.View(i).AppendUtf8(out);
  }
  if (FinalNewline) out += '\n';
  return out;
}

std::string Buffer::TextRange(Pos a, Pos b) const {
  if (b < a) std::swap(a, b);
  a = Clamp(a);
  b = Clamp(b);
  std::string out;
  if (a.Line == b.Line) {
    LineRunes(a.Line).Sub(a.Col, b.Col).AppendUtf8(out);
    return out;
  }
  LineView first = LineRunes(a.Line);
  first.Sub(a.Col, first.size()).AppendUtf8(out);
  for (int64_t l = a.Line + 1; l < b.Line; ++l) {
    out += '\n';
    LineRunes(l).AppendUtf8(out);
  }
  // Only the last line is cut at b.Col, so a range ending at column 0 ends with a break.
  out += '\n';
  LineRunes(b.Line).Sub(0, b.Col).AppendUtf8(out);
  return out;
}

Pos Buffer::WordStart(Pos p) const {
  p = Clamp(p);
  // At a line start the word start is the end of the previous line, or {0,0} on the first line.
  if (p.Col == 0) return p.Line == 0 ? Pos{0, 0} : Pos{p.Line - 1, LineLen(p.Line - 1)};
  LineView l = LineRunes(p.Line);
  int64_t i = p.Col;
  while (i > 0 && !IsWordRune(l[i - 1]) && !sys::IsBlank(l[i - 1])) --i;
  // With no punctuation just before the cursor, blanks and then a word are skipped. For "foo  bar"
  // at column 5 this gives column 0.
  if (i == p.Col) {
    while (i > 0 && sys::IsBlank(l[i - 1])) --i;
    while (i > 0 && IsWordRune(l[i - 1])) --i;
  }
  return {p.Line, i};
}

Pos Buffer::WordEnd(Pos p) const {
  p = Clamp(p);
  LineView l = LineRunes(p.Line);
  int64_t n = l.size();
  // At or past the line end the word end is the next line's start, or stays put on the last line.
  if (p.Col >= n) return p.Line == LineCount() - 1 ? Pos{p.Line, n} : Pos{p.Line + 1, 0};
  int64_t i = p.Col;
  if (IsWordRune(l[i])) {
    while (i < n && IsWordRune(l[i])) ++i;
  } else if (sys::IsBlank(l[i])) {
    while (i < n && sys::IsBlank(l[i])) ++i;
    while (i < n && IsWordRune(l[i])) ++i;
  } else {
    while (i < n && !IsWordRune(l[i]) && !sys::IsBlank(l[i])) ++i;
  }
  return {p.Line, i};
}

Range Buffer::WordAt(Pos p) const {
  p = Clamp(p);
  LineView l = LineRunes(p.Line);
  if (l.empty()) return {p, p};
  // A column at the line end looks at the last rune, so a click just past a word still finds it.
  int64_t i = std::min(p.Col, l.size() - 1);
  // Non-word runes give an empty range at p.
  if (!IsWordRune(l[i])) return {p, p};
  int64_t s = i, e = i + 1;
  while (s > 0 && IsWordRune(l[s - 1])) --s;
  while (e < l.size() && IsWordRune(l[e])) ++e;
  return {{p.Line, s}, {p.Line, e}};
}

int64_t Buffer::CountWords() const {
  int64_t words = 0;
  for (LineView l : lines_) {
    // in resets on every line, so a line break always ends a word.
    bool in = false;
    for (int64_t i = 0; i < l.size(); ++i) {
      bool space = IsUnicodeSpace(l[i]);
      if (!space && !in) ++words;
      in = !space;
    }
  }
  return words;
}

int64_t Buffer::CountChars() const {
  // Each line break counts as one character; a final newline does not count.
  int64_t n = LineCount() - 1;
  for (LineView l : lines_) n += l.size();
  return n;
}

void Buffer::BeginGroup() { undo_->BeginGroup(); }
void Buffer::EndGroup() { undo_->EndGroup(); }
void Buffer::NoteCursor(Pos p) { undo_->NoteCursor(p); }
void Buffer::SetCursorAfter(Pos p) { undo_->SetCursorAfter(p); }
std::optional<Pos> Buffer::Undo() { return undo_->Undo(); }
std::optional<Pos> Buffer::Redo() { return undo_->Redo(); }
bool Buffer::CanUndo() const { return undo_->CanUndo(); }
bool Buffer::CanRedo() const { return undo_->CanRedo(); }
void Buffer::ClearUndo() { undo_->reset(); }

void Buffer::SetModified(bool m) {
  // Clearing the flag marks the current text as saved.
  if (!m) {
    markSaved();
    return;
  }
  modified_ = true;
  // The undo stack drops its saved point, so undoing back to it does not count as unmodified.
  undo_->ForgetSaved();
}
size_t Buffer::UndoMemory() const { return undo_->Memory(); }
void Buffer::SetUndoClock(Clock clock) { undo_->SetClock(std::move(clock)); }

}  // namespace kiv::buffer
