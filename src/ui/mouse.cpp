#include "ui/mouse.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <re2/re2.h>

#include "buffer/text.h"
#include "markdown/at.h"

#include "sys/browser.h"
#include "sys/clipboard.h"
#include "sys/file.h"
#include "sys/quote.h"
#include "sys/runes.h"
#include "sys/text.h"
#include "term/width.h"
#include "ui/documents.h"
#include "ui/files.h"
#include "ui/preview.h"
#include "ui/worker.h"
#include "ui/workspace.h"

namespace kiv::ui {

using buffer::LineView;
using buffer::Pos;
using term::Event;

namespace {

constexpr auto kClickWindow = std::chrono::milliseconds(400);

// Compiled once; RE2 matches in time linear in the text, so a huge line
// under the pointer cannot stall the editor.
const RE2& taskPattern() {
  static const RE2 re(R"(^([ \t]*(?:>[ \t]?)*[ \t]*)((?:[-+*]|\d{1,9}[.)])[ \t]+)\[([^\]])\])");
  return re;
}

// Lines up to this long are read for links whole; a longer one only this
// far either side of the click, so a click costs the same on a line of
// millions of characters. The lines around it join while they stay within
// kLinkWhole, at most kParaReach either way.
constexpr int64_t kLinkWhole = 1 << 16;
constexpr int64_t kLinkReach = 1 << 14;
constexpr int64_t kParaReach = 64;
// A reference link's definition is looked for in a document up to this
// many characters long.
constexpr int64_t kRefsWhole = int64_t{1} << 22;

int64_t codePoints(std::string_view s, size_t from, size_t to) {
  int64_t n = 0;
  for (size_t i = from; i < to; i++) n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  return n;
}

bool isAbsolute(std::string_view p) {
  if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return true;
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character drawn in cell (x, y) of the view. posAtScreen rounds to the
// nearer edge of a character, which places a cursor well but would take the
// right half of a wide character, or of a word's last letter, for what
// follows it.
Pos clickedChar(const editor::View& v, int x, int y) {
  auto rows = v.VisibleRows();
  if (rows.empty()) return {0, 0};
  const editor::VisualRow& row = rows[static_cast<size_t>(std::clamp(y, 0, static_cast<int>(rows.size()) - 1))];
  const LineView r = v.Buf->LineRunes(row.Line);
  const int64_t px = x + v.LeftCol, end = std::min<int64_t>(row.Seg.End, r.size());
  const editor::View::RowWalk from = v.walkStart(row, px);
  int64_t c = from.X;
  for (int64_t i = from.Col; i < end;) {
    editor::Glyph g = v.glyphAt(r, i, c);
    if (px < c + g.Width) return {row.Line, i};
    c += g.Width;
    i = g.End;
  }
  return {row.Line, end};
}

// Something of the document lies below the last row shown.
bool moreBelow(const editor::View& v) {
  auto rows = v.VisibleRows();
  if (static_cast<int>(rows.size()) < v.Height || rows.empty()) return false;
  const editor::VisualRow& last = rows.back();
  return last.Line + 1 < v.Buf->LineCount() || last.Seg.End < v.Buf->LineLen(last.Line);
}

void selectLine(editor::View& v, int64_t line) {
  v.Cursor = {line, 0};
  v.SelectLine();
}

// How a line starts once its quote markers are set aside: the columns of
// blank before its text (tabs to stops of 4), whether it is blank, and
// whether a list marker comes next.
struct lineStart {
  int64_t indent = 0;
  bool blank = true;
  bool listItem = false;
};

lineStart startOf(const LineView& l) {
  lineStart s;
  int64_t i = 0, col = 0;
  const int64_t n = l.size();
  for (;;) {
    // Blanks and quote markers until the text; only the blank after the
    // last marker counts as indentation.
    while (i < n && (l[i] == U' ' || l[i] == U'\t')) {
      col = l[i] == U'\t' ? (col / 4 + 1) * 4 : col + 1;
      i++;
    }
    if (i < n && l[i] == U'>' && col - s.indent < 4) {
      i++;
      col = 0;
      s.indent = 0;
      continue;
    }
    break;
  }
  s.indent = col;
  if (i == n) return s;
  s.blank = false;
  int64_t m = i;
  if (l[m] == U'-' || l[m] == U'+' || l[m] == U'*') {
    m++;
  } else {
    while (m < n && m - i < 10 && l[m] >= U'0' && l[m] <= U'9') m++;
    if (m == i || m - i > 9 || m >= n || (l[m] != U'.' && l[m] != U')')) return s;
    m++;
  }
  s.listItem = m == n || l[m] == U' ' || l[m] == U'\t';
  return s;
}

// How far up a click looks for the list an indented line may belong to.
constexpr int64_t kListReach = 200;

// Line n is indented as code: four columns or more, with no list above it
// that the indentation could belong to. A look a few hundred lines up
// decides; past that the line is taken for a list's.
bool inIndentedCode(const buffer::Buffer& b, int64_t n) {
  const lineStart me = startOf(b.LineRunes(n));
  if (me.blank || me.indent < 4) return false;
  int64_t want = me.indent;
  for (int64_t k = n - 1; k >= 0 && k >= n - kListReach; k--) {
    const lineStart s = startOf(b.LineRunes(k));
    if (s.blank || s.indent >= want) continue;
    if (s.listItem) {
      if (s.indent < 4) return false;
      // A list item indented as deep is a list's only when it is not code.
      want = s.indent;
      continue;
    }
    // A paragraph at the margin: no list item holds the line.
    if (s.indent == 0) return true;
  }
  return n <= kListReach;
}

// Ticks or unticks the task box the press at p hit; false when it hit none.
// The cursor stays where it was. A box in code is text like any other.
bool clickToggledCheckbox(Context& ctx, Pos p) {
  editor::View& v = ctx.Docs().view();
  const LineView l = v.Buf->LineRunes(p.Line);
  auto box = taskBoxAt(l, p.Col);
  if (!box || v.inBlock(p.Line) || inIndentedCode(*v.Buf, p.Line)) return false;
  if (readOnlyGuard(ctx)) return true;
  const Pos keep = v.Buf->Clamp(v.Cursor);
  const char* mark = l[*box + 1] == U' ' ? "x" : " ";
  buffer::Buffer& b = *v.Buf;
  b.BeginGroup();
  b.NoteCursor(keep);
  b.Replace({p.Line, *box + 1}, {p.Line, *box + 2}, mark);
  b.EndGroup();
  b.SetCursorAfter(keep);
  v.moveTo(keep, false);
  v.wantCol = -1;
  afterEdit(ctx);
  return true;
}

bool clickFollowedLink(Context& ctx, Pos p) {
  editor::View& v = ctx.Docs().view();
  if (v.inBlock(p.Line)) return false;
  auto target = linkTargetAt(*v.Buf, p, ctx.Docs().Markdown());
  if (!target) return false;
  // A link within the document ("#section") names no file to open.
  if (!isWebTarget(*target) && localTarget(*target, v.Buf->Path()).empty()) return false;
  followTarget(ctx, *target);
  return true;
}

// The link target at p read from lines first to last.
std::optional<std::string> linkIn(const buffer::Buffer& b, Pos p, int64_t first, int64_t last, bool indented,
                                  const markdown::Options& opts) {
  std::string text;
  size_t at = 0;
  for (int64_t n = first; n <= last; n++) {
    const LineView l = b.LineRunes(n);
    int64_t from = 0, to = l.size();
    if (l.size() > kLinkWhole) {
      from = std::max<int64_t>(0, p.Col - kLinkReach);
      to = std::min<int64_t>(l.size(), p.Col + kLinkReach);
    }
    if (indented) {
      while (from < to && (l[from] == U' ' || l[from] == U'\t')) from++;
      if (n == p.Line && p.Col < from) return std::nullopt;
    }
    if (n == p.Line) {
      l.Sub(from, p.Col).AppendText(text);
      at = text.size();
      l.Sub(p.Col, to).AppendText(text);
    } else {
      l.Sub(from, to).AppendText(text);
    }
    text += '\n';
  }
  auto hit = markdown::LinkAt(text, at, opts);
  if (!hit && text.find(']') != std::string::npos) {
    // Perhaps a reference link whose definition is elsewhere in the document.
    int64_t chars = 0;
    for (int64_t n = 0; n < b.LineCount() && chars <= kRefsWhole; n++) chars += b.LineLen(n) + 1;
    if (chars <= kRefsWhole) {
      const markdown::LinkRefs refs = markdown::LinkDefinitions(buffer::AsText(b.Text()), opts);
      if (!refs.empty()) hit = markdown::LinkAt(text, at, opts, &refs);
    }
  }
  if (!hit) return std::nullopt;
  std::string target = hit->Kind == markdown::KindWikiLink ? hit->Target : hit->Href;
  if (target.empty()) return std::nullopt;
  return target;
}

}  // namespace

// ---------------------------------------------------------------- pure parts

int ClickCounter::Press(Clock::time_point now, int x, int y) {
  const bool again = count_ > 0 && now >= at_ && now - at_ < kClickWindow && std::abs(x - x_) <= 1 && y == y_;
  // Past three every press is one more triple click.
  count_ = again ? std::min(count_ + 1, 3) : 1;
  at_ = now;
  x_ = x;
  y_ = y;
  return count_;
}

std::optional<int64_t> taskBoxAt(const LineView& l, int64_t col) {
  for (int64_t b = std::max<int64_t>(0, col - 3); b <= col && b + 2 < l.size(); b++) {
    if (l[b] != U'[' || l[b + 2] != U']') continue;
    // Only blanks, quote and list markers may come before a box; looking
    // first keeps a click far into a long line from copying all of it.
    bool possible = true;
    for (int64_t i = 0; i < b && possible; i++) {
      char32_t c = l[i];
      possible = c == U' ' || c == U'\t' || c == U'>' || c == U'-' || c == U'+' || c == U'*' || c == U'.' ||
                 c == U')' || (c >= U'0' && c <= U'9');
    }
    if (!possible) return std::nullopt;
    std::string text;
    l.Sub(0, b + 3).AppendUtf8(text);
    re2::StringPiece quote, marker;
    if (!RE2::PartialMatch(text, taskPattern(), &quote, &marker)) return std::nullopt;
    if (codePoints(text, 0, quote.size() + marker.size()) != b) return std::nullopt;
    return b;
  }
  return std::nullopt;
}

std::optional<std::string> linkTargetAt(const buffer::Buffer& b, Pos p, const markdown::Options& opts) {
  if (p.Line < 0 || p.Line >= b.LineCount() || p.Col < 0 || p.Col >= b.LineLen(p.Line)) return std::nullopt;
  // The paragraph around the click is what the parser reads: a link may
  // run over lines, and a list or quote around it changes nothing in it.
  auto blank = [&](int64_t n) { return startOf(b.LineRunes(n)).blank; };
  int64_t first = p.Line, last = p.Line, size = b.LineLen(p.Line);
  while (size <= kLinkWhole && first > 0 && p.Line - first < kParaReach && !blank(first - 1) &&
         size + b.LineLen(first - 1) <= kLinkWhole) {
    size += b.LineLen(--first) + 1;
  }
  while (size <= kLinkWhole && last + 1 < b.LineCount() && last - p.Line < kParaReach && !blank(last + 1) &&
         size + b.LineLen(last + 1) <= kLinkWhole) {
    size += b.LineLen(++last) + 1;
  }
  // Indented past a list item's text, a paragraph is still a paragraph
  // when read alone without its blanks; indented code holds no links.
  bool indented = startOf(b.LineRunes(first)).indent >= 4;
  if (indented && inIndentedCode(b, first)) return std::nullopt;
  // A paragraph inside a quote or list reaches the inline parser as a copy
  // without the markers, where positions are lost: its clicked line is then
  // read alone.
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 1) {
      if (first == last) break;
      first = last = p.Line;
      indented = startOf(b.LineRunes(p.Line)).indent >= 4;
    }
    if (auto target = linkIn(b, p, first, last, indented, opts)) return target;
  }
  return std::nullopt;
}

bool isWebTarget(std::string_view target) {
  std::string lower(target.substr(0, 8));
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (std::string_view scheme : {"http://", "https://", "ftp://", "mailto:"}) {
    if (lower.starts_with(scheme)) return true;
  }
  return false;
}

std::string localTarget(std::string_view target, std::string_view docPath) {
  std::string_view t = sys::TrimBlanks(target);
  // A section of the note is not part of its file name.
  t = t.substr(0, t.find('#'));
  std::string name;
  for (size_t i = 0; i < t.size(); i++) {
    int hi = 0, lo = 0;
    if (t[i] == '%' && i + 2 < t.size() && (hi = hexDigit(t[i + 1])) >= 0 && (lo = hexDigit(t[i + 2])) >= 0) {
      name += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      name += t[i];
    }
  }
  name = std::string(sys::TrimBlanks(name));
  if (name.empty()) return "";
  const size_t slash = name.find_last_of("/\\");
  const std::string_view file = slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
  if (file.find('.') == std::string_view::npos) name += ".md";
  if (!docPath.empty() && !isAbsolute(name)) name = sys::Join(sys::Dir(docPath), name);
  return name;
}

void followTarget(Context& ctx, std::string_view target) {
  const std::string t(target);
  if (isWebTarget(t)) {
    // The opener answers within a second or so whether it found a browser;
    // the worker waits for it, not the loop.
    auto open = ctx.Cfg().OpenURL;
    ctx.Background().Post([t, open]() -> Worker::Done {
      sys::Status st = open ? open(t) : sys::OpenInBrowser(t);
      return [t, st](Context& c) {
        if (!st) {
          c.Notifyf(msgAlert, "Could not open {}: {}", t, st.error().Message());
        } else {
          c.Notifyf(msgInfo, "Opened {}", term::Truncate(t, 60, "…"));
        }
      };
    });
    return;
  }
  std::string path = localTarget(t, ctx.Docs().buf().Path());
  if (path.empty()) return;
  // A note whose name has a dot in it ("v1.2 notes") is still a note.
  if (!sys::Stat(path) && sys::Stat(path + ".md")) path += ".md";
  // A folder, a FIFO or a device behind a link is never read.
  if (auto st = sys::Stat(path); st && st->Type != sys::FileType::Regular) {
    ctx.Notifyf(msgAlert, "Could not open {}: not a regular file", sys::Base(path));
    return;
  }
  openPath(ctx, path);
}

// ---------------------------------------------------------------- routing

bool MouseHandler::Handle(Context& ctx, const Event& e, PreviewPane& preview) {
  // A drag goes on wherever the pointer goes, and any release ends it.
  if (e.Action == term::MouseRelease) {
    dragging_ = false;
    return true;
  }
  const term::Rect a = ctx.Area();
  if (dragging_ && e.Action == term::MouseMotion) {
    if (e.Button == term::ButtonLeft) {
      drag(ctx, e, layoutFor(a.W, a.H, ctx.Shown(), ctx.Docs()));
    } else {
      dragging_ = false;  // the release happened where we could not see it
    }
    return true;
  }
  // The pane takes the wheel over it and ignores the rest there.
  if (preview.Mouse(ctx, e)) return true;
  if (e.Action != term::MousePress) return true;
  const Layout l = layoutFor(a.W, a.H, ctx.Shown(), ctx.Docs());
  if (e.Button >= term::WheelUp) {
    wheel(ctx, e, l);
  } else if (!l.tabs.Empty() && l.tabs.Contains(e.X, e.Y)) {
    tabClick(ctx, e, l);
  } else if ((l.menu.Empty() || !l.menu.Contains(e.X, e.Y)) && (l.status.Empty() || !l.status.Contains(e.X, e.Y))) {
    text(ctx, e, l);
  }
  return true;
}

void MouseHandler::wheel(Context& ctx, const Event& e, const Layout& l) {
  if (e.Button != term::WheelUp && e.Button != term::WheelDown) return;
  const int step = (e.Mod & term::ModCtrl) ? l.editor.H / 2 : 3;
  ctx.Docs().view().ScrollBy(e.Button == term::WheelUp ? -step : step);
  scrolledAway = true;
}

void MouseHandler::tabClick(Context& ctx, const Event& e, const Layout& l) {
  if (e.Button != term::ButtonLeft) return;
  Documents& d = ctx.Docs();
  for (const TabHit& h : tabHits(d, l.tabs)) {
    if (!h.rect.Contains(e.X, e.Y)) continue;
    d.Select(h.index);
    if (h.close) closeTab(ctx);
    return;
  }
}

void MouseHandler::text(Context& ctx, const Event& e, const Layout& l) {
  const bool onRow = e.Y >= l.editor.Y && e.Y < l.editor.Y + l.editor.H;
  const bool inGutter = !l.gutter.Empty() && onRow && e.X < l.gutter.X + l.gutter.W;
  if (!inGutter && !l.editor.Contains(e.X, e.Y)) return;
  editor::View& v = ctx.Docs().view();
  const int x = e.X - l.editor.X, y = e.Y - l.editor.Y;
  // The view stays where it is: what was clicked is on screen, and a
  // second click must find the same text under the pointer.
  scrolledAway = true;
  switch (e.Button) {
    case term::ButtonLeft:
      press(ctx, e, l, inGutter);
      break;
    case term::ButtonMiddle: {
      v.moveTo(v.posAtScreen(x, y).At, false);
      v.wantCol = -1;
      std::string text = sys::Paste();
      if (text.empty() || readOnlyGuard(ctx)) break;
      v.PasteText(text);
      afterEdit(ctx);
      scrolledAway = false;
      break;
    }
    case term::ButtonRight: {
      v.moveTo(clickedChar(v, x, y), false);
      v.wantCol = -1;
      if (!v.SelectWord()) break;
      v.Copy();
      ctx.Notifyf(msgInfo, "Copied {}", sys::Quote(buffer::AsText(v.SelectedText())));
      break;
    }
    default:
      break;
  }
}

void MouseHandler::press(Context& ctx, const Event& e, const Layout& l, bool inGutter) {
  const int count = clicks_.Press(ctx.Now(), e.X, e.Y);
  editor::View& v = ctx.Docs().view();
  const int x = e.X - l.editor.X, y = e.Y - l.editor.Y;
  const Pos at = v.posAtScreen(x, y).At;
  dragging_ = false;
  if (inGutter) {
    selectLine(v, at.Line);
    return;
  }
  if (count == 1) {
    const Pos hit = clickedChar(v, x, y);
    if (clickToggledCheckbox(ctx, hit)) return;
    if ((e.Mod & term::ModCtrl) && clickFollowedLink(ctx, hit)) return;
    v.moveTo(at, (e.Mod & term::ModShift) != 0);
    dragging_ = true;
  } else if (count == 2) {
    v.moveTo(clickedChar(v, x, y), false);
    v.SelectWord();
  } else {
    selectLine(v, at.Line);
  }
  v.wantCol = -1;
  v.ensureHorizontal();
}

void MouseHandler::drag(Context& ctx, const Event& e, const Layout& l) {
  editor::View& v = ctx.Docs().view();
  // One row per motion past an edge, so the selection grows at the pace
  // the pointer is moved.
  if (e.Y < l.editor.Y) {
    v.ScrollBy(-1);
  } else if (e.Y >= l.editor.Y + l.editor.H && moreBelow(v)) {
    v.ScrollBy(1);
  }
  const int y = std::clamp(e.Y - l.editor.Y, 0, std::max(0, l.editor.H - 1));
  v.moveTo(v.posAtScreen(e.X - l.editor.X, y).At, true);
  v.wantCol = -1;
  v.ensureHorizontal();
  scrolledAway = true;
}

}  // namespace kiv::ui
