#include "ui/previewrender.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "markdown/editorhl.h"
#include "markdown/math.h"
#include "term/utf8.h"
#include "term/width.h"

namespace kiv::ui {

namespace {

using markdown::Node;
namespace md = markdown;

// s repeated n times; nothing for n <= 0, which deep prefixes can give.
std::string repeat(std::string_view s, int64_t n) {
  std::string out;
  if (n <= 0) return out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) out += s;
  return out;
}

int runeWidth(char32_t r) { return r >= 0x20 && r < 0x7F ? 1 : term::RuneWidth(r); }

// Display width of text that is printable ASCII only (most rows are); -1
// for anything else, which takes the general measure.
int64_t asciiWidth(std::string_view s) {
  for (char c : s) {
    if (c < 0x20 || c >= 0x7F) return -1;
  }
  return static_cast<int64_t>(s.size());
}

int64_t width(std::string_view s) {
  const int64_t w = asciiWidth(s);
  return w >= 0 ? w : term::StringWidth(s);
}

// term::Truncate, without measuring what plainly fits.
std::string cut(std::string_view s, int64_t w, std::string_view tail) {
  if (const int64_t a = asciiWidth(s); a >= 0 && a <= w) return std::string(s);
  return term::Truncate(s, static_cast<int>(std::clamp<int64_t>(w, 0, INT32_MAX)), tail);
}

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view withoutTrailingLF(std::string_view s) {
  while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

// Calls fn for each line of s split at line feeds.
template <class F>
void eachLine(std::string_view s, F&& fn) {
  size_t at = 0;
  while (true) {
    size_t nl = s.find('\n', at);
    if (nl == std::string_view::npos) {
      fn(s.substr(at));
      return;
    }
    fn(s.substr(at, nl - at));
    at = nl + 1;
  }
}

// Where a part of a document starts, for rendering it alone: whether rows
// came before it, the source line its separator row goes with, and the
// line its text starts at.
struct partContext {
  bool rowsBefore = false;
  int separatorLine = 0;
  int base = 0;
};

class previewRenderer {
 public:
  previewRenderer(const Theme& th, int width, partContext at = {})
      : theme_(th),
        width_(width),
        rowsBefore_(at.rowsBefore),
        pendingBlank_(at.rowsBefore),
        lastSrcLine_(at.separatorLine),
        base_(at.base) {}

  void block(const Node* n);
  // The blank row a last block owes.
  void finish() { blankIfOwed(); }
  PreviewRows lines;
  std::function<bool()> stop;

 private:
  // A theme's style for a token kind; Text where the theme gives it none.
  term::Style tok(md::TokenKind k) const {
    const term::Style& s = theme_.SyntaxStyle(k);
    return s == term::Style{} ? theme_.Text : s;
  }
  int prefixWidth() const { return prefixW_; }
  bool anyRow() const { return rowsBefore_ || !lines.empty(); }
  int src(const Node* n) const { return n->SourceLine() + base_; }
  // Columns left for a row's own text, never below zero.
  int64_t room() const { return std::max<int64_t>(0, static_cast<int64_t>(width_) - prefixW_); }
  void push(std::string text, term::Style st) {
    widths_.push_back(static_cast<int>(width(text)));
    prefixW_ += widths_.back();
    prefix_.push_back({std::move(text), st});
  }
  void pop() {
    prefixW_ -= widths_.back();
    widths_.pop_back();
    prefix_.pop_back();
  }
  void emit(std::vector<pvSeg> own);
  // A separator row goes with the block above it, so a pane that follows
  // the editor starts at a block, not at the blank row before it.
  void blankIfOwed() {
    if (pendingBlank_) separator();
  }
  void separator() {
    const int keep = curSrcLine_;
    curSrcLine_ = lastSrcLine_;
    emit({});
    curSrcLine_ = keep;
  }

  void callout(const Node* n);
  void list(const Node* n);
  void codeBlock(const Node* n);
  void table(const Node* n);
  void footnote(const Node* n);
  void inlines(const Node* n, term::Style st, std::vector<pvSeg>& out) const;
  void inlineChildren(const Node* n, term::Style st, std::vector<pvSeg>& out) const {
    for (const Node* c : n->Children()) inlines(c, st, out);
  }
  static void textSeg(std::string_view text, term::Style st, std::vector<pvSeg>& out) {
    // A line feed in text is a soft break: a space, where rows may wrap.
    std::string t(text);
    std::replace(t.begin(), t.end(), '\n', ' ');
    out.push_back({std::move(t), st});
  }
  // Emphasis and the like hold plain text content themselves.
  void emphasisContent(const Node* n, term::Style st, std::vector<pvSeg>& out) const {
    if (n->HoldsText()) textSeg(n->Literal(), st, out);
    else inlineChildren(n, st, out);
  }
  void wrapEmit(const std::vector<pvSeg>& segs, std::string_view p1, std::string_view p2);

  const Theme& theme_;
  const int width_;
  const bool rowsBefore_;
  std::vector<pvSeg> prefix_;
  std::vector<int> widths_;
  int prefixW_ = 0;
  bool pendingBlank_;
  int curSrcLine_ = 0;
  int lastSrcLine_;
  const int base_;
  struct run {
    size_t end;  // byte offset in flat_ where the style ends
    term::Style style;
  };
  std::string flat_;  // reused by wrapEmit
  std::vector<run> runs_;
};

bool separated(md::Kind k) {
  switch (k) {
    case md::KindFrontMatter:
    case md::KindHeading:
    case md::KindParagraph:
    case md::KindBlockQuote:
    case md::KindList:
    case md::KindCodeBlock:
    case md::KindHTMLBlock:
    case md::KindThematicBreak:
    case md::KindTable:
    case md::KindMathBlock:
    case md::KindFootnoteDef:
    case md::KindDefinitionList:
      return true;
    default:
      return false;
  }
}

void previewRenderer::emit(std::vector<pvSeg> own) {
  lines.Add(prefix_, own, curSrcLine_);
  lastSrcLine_ = curSrcLine_;
  pendingBlank_ = false;
}

void previewRenderer::block(const Node* n) {
  curSrcLine_ = src(n);
  const bool sep = separated(n->Kind);
  if (sep) blankIfOwed();
  const term::Style text = theme_.Text;
  switch (n->Kind) {
    case md::KindFrontMatter: {
      const term::Style st = tok(md::TokFrontMatter);
      emit({{"── properties ──", st}});
      eachLine(n->Literal(), [&](std::string_view line) {
        if (trimmed(line).empty()) return;
        emit({{cut(line, room(), "…"), st}});
      });
      break;
    }
    case md::KindHeading: {
      const int level = std::clamp(n->Level(), 1, 6);
      std::string marker = repeat("#", level) + " ";
      term::Style ts = tok(md::TokHeading);
      if (level >= 3) ts.Attr |= term::AttrBold;
      std::vector<pvSeg> segs{{marker, tok(md::TokMarker)}};
      inlineChildren(n, ts, segs);
      wrapEmit(segs, "", repeat(" ", static_cast<int64_t>(marker.size())));
      if (level <= 2 && room() > 0) emit({{repeat(level == 1 ? "═" : "─", room()), tok(md::TokRule)}});
      break;
    }
    case md::KindParagraph: {
      std::vector<pvSeg> segs;
      inlineChildren(n, text, segs);
      wrapEmit(segs, "", "");
      break;
    }
    case md::KindBlockQuote:
      push("│ ", tok(md::TokQuote));
      for (const Node* c : n->Children()) block(c);
      pendingBlank_ = false;
      pop();
      break;
    case md::KindCallout:
      callout(n);
      return;
    case md::KindList:
      list(n);
      break;
    case md::KindCodeBlock:
      codeBlock(n);
      break;
    case md::KindHTMLBlock: {
      const term::Style st = tok(md::TokHTML);
      eachLine(withoutTrailingLF(n->Literal()),
               [&](std::string_view line) { emit({{cut(line, room(), "…"), st}}); });
      break;
    }
    case md::KindThematicBreak:
      if (room() > 0) emit({{repeat("─", room()), tok(md::TokRule)}});
      break;
    case md::KindTable:
      table(n);
      break;
    case md::KindMathBlock: {
      const term::Style st = tok(md::TokMath);
      eachLine(withoutTrailingLF(n->Literal()), [&](std::string_view line) { emit({{"  " + md::MathToText(line), st}}); });
      break;
    }
    case md::KindFootnoteDef:
      footnote(n);
      break;
    case md::KindDefinitionTerm: {
      term::Style st = text;
      st.Attr |= term::AttrBold;
      std::vector<pvSeg> segs;
      inlineChildren(n, st, segs);
      wrapEmit(segs, "", "");
      break;
    }
    case md::KindDefinitionDesc:
      push("    ", text);
      for (const Node* c : n->Children()) block(c);
      pendingBlank_ = false;
      pop();
      break;
    case md::KindDocument:
      for (const Node* c : n->Children()) {
        if (stop && stop()) return;
        block(c);
      }
      break;
    default:
      for (const Node* c : n->Children()) block(c);
      break;
  }
  if (sep && anyRow()) pendingBlank_ = true;
}

CalloutLook lookOf(const Node* n, const Theme& th) { return calloutLook(n->CalloutType(), th); }

void previewRenderer::callout(const Node* n) {
  blankIfOwed();
  const CalloutLook look = lookOf(n, theme_);
  std::string title(trimmed(n->CalloutTitle()));
  if (title.empty()) {
    title = std::string(n->CalloutType());
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
  } else {
    title = std::string(n->CalloutTitle());
  }
  if (n->CalloutFold() == -1) title += " ▸";
  if (n->CalloutFold() == 1) title += " ▾";
  term::Style bold = look.style;
  bold.Attr |= term::AttrBold;
  emit({{"┌ ", look.style}, {std::string(look.icon) + " ", look.style}, {title, bold}});
  push("│ ", look.style);
  bool first = true;
  for (const Node* c : n->Children()) {
    if (first && c->Kind == md::KindParagraph && c->Level() == -1) {
      first = false;
      continue;
    }
    first = false;
    block(c);
  }
  pendingBlank_ = false;
  pop();
  curSrcLine_ = src(n);
  emit({{"└", look.style}});
  pendingBlank_ = true;
}

void previewRenderer::list(const Node* n) {
  int64_t counter = n->Start() == 0 ? 1 : n->Start();
  bool firstItem = true;
  for (const Node* item : n->Children()) {
    if (item->Kind != md::KindListItem) continue;
    if (!firstItem && !n->Tight) separator();
    firstItem = false;
    curSrcLine_ = src(item);
    std::string marker = n->Ordered ? fmt::format("{}. ", counter++) : std::string("• ");
    if (item->Task() == md::TaskOpen) marker += "☐ ";
    if (item->Task() == md::TaskDone) marker += "☑ ";
    const bool done = item->Task() == md::TaskDone;
    const term::Style ms = done ? tok(md::TokTaskDone) : tok(md::TokListMarker);
    const std::string indent = repeat(" ", width(marker));
    const auto& kids = item->Children();
    size_t from = 0;
    if (kids.empty()) {
      emit({{marker, ms}});
      continue;
    }
    const Node* first = kids[0];
    if (first->Kind == md::KindParagraph || first->Kind == md::KindHeading) {
      std::vector<pvSeg> segs{{marker, ms}};
      std::vector<pvSeg> body;
      inlineChildren(first, theme_.Text, body);
      for (pvSeg& s : body) {
        if (done) s.style.Attr |= term::AttrDim;
        segs.push_back(std::move(s));
      }
      wrapEmit(segs, "", indent);
      from = 1;
    } else {
      emit({{marker, ms}});
    }
    for (auto it = std::next(kids.begin(), static_cast<std::ptrdiff_t>(from)); it != kids.end(); ++it) {
      push(indent, theme_.Text);
      pendingBlank_ = false;
      block(*it);
      pendingBlank_ = false;
      pop();
    }
  }
}

void previewRenderer::codeBlock(const Node* n) {
  const int C = static_cast<int>(room());
  const term::Style fence = tok(md::TokFence), code = tok(md::TokCodeBlock);
  std::string head = "╭─ " + std::string(n->Info().empty() ? std::string_view("code") : n->Info()) + " ";
  const int64_t hw = width(head);
  head += repeat("─", C - hw);
  emit({{hw > C ? term::Truncate(head, C, "") : head, fence}});
  eachLine(withoutTrailingLF(n->Literal()), [&](std::string_view line) {
    emit({{"│ ", fence}, {cut(expandTabs(line, 4), std::max(0, C - 2), "…"), code}});
  });
  if (C >= 2) emit({{"╰" + repeat("─", C - 1), fence}});
}

void previewRenderer::table(const Node* n) {
  const std::vector<const Node*> rows(n->Children().begin(), n->Children().end());
  if (rows.empty()) return;
  const term::Style border = tok(md::TokTable);
  size_t cols = 0;
  // A row's trailing empty cells are counted, not stored.
  for (const Node* r : rows) cols = std::max(cols, r->Children().size() + static_cast<size_t>(std::max(r->EmptyCells(), 0)));
  if (cols == 0) return;
  std::vector<std::vector<std::string>> texts(rows.size());
  std::vector<int64_t> w(cols, 0);
  for (size_t i = 0; i < rows.size(); i++) {
    for (const Node* c : rows[i]->Children()) texts[i].push_back(md::Text(c));
    for (size_t j = 0; j < texts[i].size(); j++) w[j] = std::max<int64_t>(w[j], width(texts[i][j]));
  }
  // 64-bit throughout: a table of thousands of wide columns must not overflow.
  const int64_t roomLeft = static_cast<int64_t>(width_) - (prefixW_ + 3 * static_cast<int64_t>(cols) + 1);
  int64_t sum = 0;
  for (int64_t x : w) sum += x;
  if (roomLeft < sum && sum > 0 && static_cast<int64_t>(cols) < roomLeft) {
    for (int64_t& x : w) x = std::max<int64_t>(3, x * roomLeft / sum);
  }
  auto rule = [&](std::string_view l, std::string_view m, std::string_view r) {
    std::string s(l);
    for (size_t j = 0; j < cols; j++) {
      if (j > 0) s += m;
      s += repeat("─", w[j] + 2);
    }
    s += r;
    emit({{std::move(s), border}});
  };
  curSrcLine_ = src(n);
  rule("┌", "┬", "┐");
  for (size_t i = 0; i < rows.size(); i++) {
    const Node* row = rows[i];
    curSrcLine_ = src(row);
    term::Style ts = theme_.Text;
    if (row->Header) ts.Attr |= term::AttrBold;
    std::vector<pvSeg> segs{{"│", border}};
    for (size_t j = 0; j < cols; j++) {
      std::string_view cell = j < texts[i].size() ? std::string_view(texts[i][j]) : std::string_view();
      const md::Align a = j < n->Align().size() ? n->Align()[j] : md::AlignNone;
      const int cw = static_cast<int>(std::min<int64_t>(w[j], INT32_MAX / 2));
      std::string shown(1, ' ');
      shown += padAlign(cut(cell, cw, "…"), cw, a);
      shown += ' ';
      segs.push_back({std::move(shown), ts});
      segs.push_back({"│", border});
    }
    emit(std::move(segs));
    if (row->Header && (i + 1 == rows.size() || !rows[i + 1]->Header)) rule("├", "┼", "┤");
  }
  rule("└", "┴", "┘");
}

void previewRenderer::footnote(const Node* n) {
  push("  ", theme_.Text);
  const term::Style fs = tok(md::TokFootnote);
  std::vector<pvSeg> segs{{"[^", fs}, {std::string(n->Label()), fs}, {"] ", fs}};
  size_t from = 0;
  if (!n->Children().empty() &&
      (n->Children()[0]->Kind == md::KindParagraph || n->Children()[0]->Kind == md::KindHeading)) {
    inlineChildren(n->Children()[0], theme_.Text, segs);
    from = 1;
  }
  wrapEmit(segs, "", "    ");
  for (auto it = std::next(n->Children().begin(), static_cast<std::ptrdiff_t>(from)); it != n->Children().end(); ++it) {
    pendingBlank_ = true;
    block(*it);
  }
  pop();
}

void previewRenderer::inlines(const Node* n, term::Style st, std::vector<pvSeg>& out) const {
  switch (n->Kind) {
    case md::KindText:
      textSeg(n->Literal(), st, out);
      break;
    case md::KindEmoji:
      out.push_back({std::string(n->Literal()), st});
      break;
    case md::KindEmphasis:
      st.Attr |= term::AttrItalic;
      emphasisContent(n, st, out);
      break;
    case md::KindStrong:
      st.Attr |= term::AttrBold;
      emphasisContent(n, st, out);
      break;
    case md::KindStrikethrough:
      st.Attr |= term::AttrStrike | term::AttrDim;
      emphasisContent(n, st, out);
      break;
    case md::KindHighlight: {
      const term::Style h = tok(md::TokHighlight);
      emphasisContent(n, {h.Fg, h.Bg, st.Attr}, out);
      break;
    }
    case md::KindCodeSpan:
      out.push_back({std::string(n->Literal()), tok(md::TokCode)});
      break;
    case md::KindLink: {
      const term::Style l = tok(md::TokLinkText);
      inlineChildren(n, {l.Fg, st.Bg, static_cast<term::Attr>(st.Attr | l.Attr)}, out);
      break;
    }
    case md::KindImage:
      out.push_back({concat({"🖼 ", md::Text(n)}), tok(md::TokURL)});
      break;
    case md::KindWikiLink: {
      std::string s = n->Embed ? "⧉ " : "";
      s += n->Alias().empty() ? n->Target() : n->Alias();
      if (!n->Section().empty()) s += " § " + std::string(n->Section());
      out.push_back({std::move(s), tok(md::TokWikiLink)});
      break;
    }
    case md::KindAutolink:
      out.push_back({std::string(n->Literal()), tok(md::TokLinkText)});
      break;
    case md::KindTag:
      out.push_back({concat({"#", n->Literal()}), tok(md::TokTag)});
      break;
    case md::KindFootnoteRef:
      out.push_back({concat({"[", n->Label(), "]"}), tok(md::TokFootnote)});
      break;
    case md::KindInlineMath:
      out.push_back({md::MathToText(n->Literal()), tok(md::TokMath)});
      break;
    case md::KindSoftBreak:
      out.push_back({" ", st});
      break;
    case md::KindHardBreak:
      out.push_back({"\n", st});
      break;
    case md::KindRawHTML:
      out.push_back({std::string(n->Literal()), tok(md::TokHTML)});
      break;
    case md::KindComment:
      break;
    default:
      inlineChildren(n, st, out);
      break;
  }
}

void previewRenderer::wrapEmit(const std::vector<pvSeg>& segs, std::string_view p1, std::string_view p2) {
  // The segments as one text with the style runs over it: the scan below
  // walks bytes, and rows are cut out of it without copying per code point.
  std::string& ft = flat_;
  std::vector<run>& runs = runs_;
  ft.clear();
  runs.clear();
  for (const pvSeg& g : segs) {
    if (g.text.find('\t') == std::string::npos) {
      ft += g.text;
    } else {
      // A tab would take no room on screen and vanish: spaces to the next
      // multiple of 4 columns of its line.
      const size_t nl = ft.rfind('\n');
      int col = term::StringWidth(std::string_view(ft).substr(nl == std::string::npos ? 0 : nl + 1));
      for (size_t i = 0; i < g.text.size();) {
        const size_t at = i;
        const char32_t c = term::DecodeRune(g.text, i);
        if (c == U'\t') {
          do {
            ft += ' ';
            col++;
          } while (col % 4 != 0);
          continue;
        }
        col = c == U'\n' ? 0 : col + runeWidth(c);
        ft.append(g.text, at, i - at);
      }
    }
    if (!runs.empty() && runs.back().style == g.style) {
      runs.back().end = ft.size();
    } else {
      runs.push_back({ft.size(), g.style});
    }
  }
  const size_t n = ft.size();
  if (n == 0) return;
  const int64_t base = std::max<int64_t>(room(), 4);
  size_t j = 0, ri = 0;
  std::string_view p = p1;
  const int64_t w1 = width(p1), w2 = width(p2);
  while (j < n) {
    const int64_t fit = std::max<int64_t>(1, base - (j == 0 ? w1 : w2));
    int64_t total = 0;
    size_t k = j, afterSpace = 0;
    bool lf = false;
    while (k < n) {
      const unsigned char b = static_cast<unsigned char>(ft[k]);
      size_t next = k + 1;
      int w;
      if (b < 0x80) {
        if (b == '\n') {
          lf = true;
          break;
        }
        w = b >= 0x20 && b < 0x7F ? 1 : term::RuneWidth(b);
      } else {
        next = k;
        w = term::RuneWidth(term::DecodeRune(ft, next));
      }
      if (total + w > fit) break;
      total += w;
      if (b == ' ') afterSpace = next;
      k = next;
    }
    size_t end = k;
    if (!lf && k < n && afterSpace > j) end = afterSpace;
    if (!lf && end == j) {  // wider than the room: a row of its own
      end = j;
      term::DecodeRune(ft, end);
    }
    size_t last = end;
    while (last > j && ft[last - 1] == ' ') last--;
    if (last > j || !p.empty()) {
      lines.BeginRow();
      for (const pvSeg& g : prefix_) lines.Seg(g.text, g.style);
      if (!p.empty()) lines.Seg(p, theme_.Text);
      for (size_t at = j; at < last;) {
        while (runs[ri].end <= at) ri++;
        const size_t to = std::min(last, runs[ri].end);
        lines.Seg(std::string_view(ft).substr(at, to - at), runs[ri].style);
        at = to;
      }
      lines.EndRow(curSrcLine_);
      lastSrcLine_ = curSrcLine_;
      pendingBlank_ = false;
    }
    if (lf && end == k) {
      j = end + 1;
    } else {
      j = end;
      while (j < n && ft[j] == ' ') j++;
    }
    p = p2;
  }
}

}  // namespace

CalloutLook calloutLook(std::string_view type, const Theme& th) {
  auto tok = [&](md::TokenKind k) {
    const term::Style& s = th.SyntaxStyle(k);
    return s == term::Style{} ? th.Text : s;
  };
  auto is = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), type) != names.end();
  };
  if (is({"bug", "danger", "error", "fail", "failure", "missing"})) {
    return {"✘", {th.StatusAlert.Bg, th.Text.Bg, th.Text.Attr}};
  }
  if (is({"faq", "help", "question"})) return {"?", tok(md::TokTag)};
  if (is({"tip", "hint", "important", "check", "done", "success"})) return {"✔", tok(md::TokTaskDone)};
  if (is({"todo"})) return {"☐", tok(md::TokListMarker)};
  if (is({"quote", "cite"})) return {"❝", tok(md::TokQuote)};
  if (is({"warning", "caution", "attention"})) return {"⚠", tok(md::TokTaskOpen)};
  if (is({"example"})) return {"▤", tok(md::TokWikiLink)};
  return {"ℹ", tok(md::TokLinkText)};
}

std::string expandTabs(std::string_view text, int n) {
  if (text.find('\t') == std::string_view::npos) return std::string(text);
  n = std::max(1, n);
  std::string out;
  out.reserve(text.size() + 8);
  int col = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    char32_t c = term::DecodeRune(text, i);
    if (c == U'\t') {
      do {
        out += ' ';
        col++;
      } while (col % n != 0);
      continue;
    }
    out.append(text.substr(at, i - at));
    col += runeWidth(c);
  }
  return out;
}

std::string padAlign(std::string_view text, int width, markdown::Align a) {
  const int pad = static_cast<int>(std::max<int64_t>(0, width - kiv::ui::width(text)));
  int before = 0;
  if (a == markdown::AlignCenter) before = pad / 2;
  if (a == markdown::AlignRight) before = pad;
  std::string out(static_cast<size_t>(before), ' ');
  out += text;
  out.append(static_cast<size_t>(pad - before), ' ');
  return out;
}

size_t PreviewRows::RowAtLine(int64_t line) const {
  return static_cast<size_t>(std::lower_bound(srcMax_.begin(), srcMax_.end(), line) - srcMax_.begin());
}

pvLine PreviewRows::Row(size_t i) const {
  pvLine l;
  l.srcLine = src_[i];
  EachSeg(i, [&](std::string_view t, const term::Style& st) { l.segs.push_back({std::string(t), st}); });
  return l;
}

size_t PreviewRows::Bytes() const {
  return text_.capacity() + segs_.capacity() * sizeof(seg) + styles_.capacity() * sizeof(term::Style) +
         textAt_.capacity() * sizeof(uint64_t) + segAt_.capacity() * sizeof(uint32_t) +
         (src_.capacity() + srcMax_.capacity()) * sizeof(int);
}

uint16_t PreviewRows::styleIndex(const term::Style& s) {
  if (lastStyle_ < styles_.size() && styles_[lastStyle_] == s) return lastStyle_;
  for (size_t i = 0; i < styles_.size(); i++) {
    if (styles_[i] == s) return lastStyle_ = static_cast<uint16_t>(i);
  }
  // A theme has a few dozen styles; attributes multiply them a little.
  if (styles_.size() >= UINT16_MAX) return 0;
  styles_.push_back(s);
  return lastStyle_ = static_cast<uint16_t>(styles_.size() - 1);
}

void PreviewRows::Seg(std::string_view text, const term::Style& style) {
  if (text.empty()) return;
  const uint16_t st = styleIndex(style);
  // Runs of one style merge: fewer segments, the same picture.
  if (segs_.size() > segAt_.back() && segs_.back().style == st &&
      static_cast<uint64_t>(segs_.back().len) + text.size() <= UINT32_MAX) {
    segs_.back().len += static_cast<uint32_t>(text.size());
    text_ += text;
    return;
  }
  const size_t len = std::min<size_t>(text.size(), UINT32_MAX);
  segs_.push_back({static_cast<uint32_t>(len), st});
  text_.append(text.substr(0, len));
}

void PreviewRows::EndRow(int srcLine) {
  textAt_.push_back(text_.size());
  segAt_.push_back(static_cast<uint32_t>(segs_.size()));
  src_.push_back(srcLine);
  srcMax_.push_back(srcMax_.empty() ? srcLine : std::max(srcMax_.back(), srcLine));
}

void PreviewRows::Add(const std::vector<pvSeg>& prefix, const std::vector<pvSeg>& own, int srcLine) {
  BeginRow();
  for (const pvSeg& g : prefix) Seg(g.text, g.style);
  for (const pvSeg& g : own) Seg(g.text, g.style);
  EndRow(srcLine);
}

void PreviewRows::Finish() {
  text_.shrink_to_fit();
  segs_.shrink_to_fit();
  textAt_.shrink_to_fit();
  segAt_.shrink_to_fit();
  src_.shrink_to_fit();
  srcMax_.shrink_to_fit();
}

namespace {

// Parts bigger than this are rendered by the build, not on the main loop
// when they come into view.
constexpr int64_t kLoopLines = 2000;
constexpr int64_t kLoopChars = 128 << 10;
// Characters parsed at a time by a build.
constexpr size_t kChunkChars = 4 << 20;

// Whether a paragraph whose first line is first surely gives a row. A plain
// character shows as itself; one that may open something with nothing to
// show is in doubt: a link or image (empty, or taken by a definition found
// later), an entity or a code span of spaces, emphasis around those, an
// escaped line end, a comment, math.
bool paragraphShows(std::string_view first) {
  const size_t at = first.find_first_not_of(" \t");
  return at != std::string_view::npos && std::string_view("[!&\\`*_~=%$").find(first[at]) == std::string_view::npos;
}

// A quote that the full parse makes a callout: "[!type]" opens its first
// line. (Should a definition take that label, it is a link whose text shows.)
bool opensCallout(const Node* quote) {
  if (quote->Children().empty()) return false;
  const Node* para = *quote->Children().begin();
  if (para->Kind != md::KindParagraph) return false;
  const std::string_view t = para->Literal();
  size_t i = 2;
  auto typeChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  while (i < t.size() && typeChar(t[i])) i++;
  return t.starts_with("[!") && i > 2 && i < t.size() && t[i] == ']';
}

// Whether a block of a blocks-only parse surely gives rows of its own. A
// part starts only at such a top-level block once rows came before it, so
// the blank row owed between blocks is where the whole document has it; a
// block in doubt joins the part before it, which renders it exactly as the
// whole would.
bool showsRows(const Node* n) {
  switch (n->Kind) {
    case md::KindFrontMatter:
    case md::KindHeading:
    case md::KindCodeBlock:
    case md::KindHTMLBlock:
    case md::KindThematicBreak:
    case md::KindMathBlock:
    case md::KindCallout:
    case md::KindFootnoteDef:
      return true;
    case md::KindList:
      return std::any_of(n->Children().begin(), n->Children().end(),
                         [](const Node* c) { return c->Kind == md::KindListItem; });
    case md::KindTable:
      return std::any_of(n->Children().begin(), n->Children().end(),
                         [](const Node* c) { return !c->Children().empty() || c->EmptyCells() > 0; });
    case md::KindParagraph:
      return paragraphShows(n->Literal());
    case md::KindBlockQuote:
      return opensCallout(n) || std::any_of(n->Children().begin(), n->Children().end(), showsRows);
    default:
      return false;
  }
}

void appendLines(const PreviewSource& s, size_t from, size_t to, std::string& out) {
  for (size_t i = from; i < to; i++) {
    s.lines[i].View().AppendText(out);
    out += '\n';
  }
}

// Line l as ASCII text t, trailing blanks aside.
bool lineIs(const buffer::Line& l, std::string_view t) {
  const buffer::LineView v = l.View();
  int64_t n = v.size();
  while (n > 0 && (v[n - 1] == U' ' || v[n - 1] == U'\t')) n--;
  if (n != static_cast<int64_t>(t.size())) return false;
  for (int64_t i = 0; i < n; i++) {
    if (v[i] != static_cast<char32_t>(static_cast<unsigned char>(t[static_cast<size_t>(i)]))) return false;
  }
  return true;
}

// The line after the document's front matter (0 when it has none): the
// first chunk must hold all of it.
size_t frontMatterEnd(const PreviewSource& s) {
  if (!s.opts.FrontMatter || s.lines.empty() || !lineIs(s.lines[0], "---")) return 0;
  for (size_t i = 1; i < s.lines.size(); i++) {
    if (lineIs(s.lines[i], "---") || lineIs(s.lines[i], "...")) return i + 1;
  }
  return 0;
}

size_t partEnd(const PreviewSource& s, size_t i) {
  return i + 1 < s.starts.size() ? static_cast<size_t>(s.starts[i + 1]) : s.lines.size();
}

partContext contextOf(const PreviewSource& s, size_t i) {
  // The separator row before a part goes with the part above; any line of
  // it gives the same follow mapping, since rows there reach that far.
  return {i > 0, i > 0 ? s.starts[i - 1] : 0, s.starts[i]};
}

}  // namespace

size_t PreviewSource::PartAt(int64_t line) const {
  const auto it = std::upper_bound(starts.begin(), starts.end(), line);
  return it == starts.begin() ? 0 : static_cast<size_t>(it - starts.begin() - 1);
}

namespace {
std::atomic<int64_t> partSearches{0};

// Finds s's parts and link reference definitions; false when cancelled.
bool findParts(PreviewSource& s, const std::atomic<bool>* cancel, size_t chunkChars) {
  auto stopped = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
  partSearches.fetch_add(1, std::memory_order_relaxed);
  s.starts.clear();
  s.refs.clear();
  // The text is parsed a few megabytes at a time, so neither a copy of the
  // whole nor its tree is ever held. A chunk's last top-level block may go
  // on past it, so the next chunk starts again at that block; a block that
  // fills a chunk alone doubles the chunk until it ends.
  const size_t n = s.lines.size();
  std::string text;
  bool shown = false;
  const size_t firstChunk = chunkChars > 0 ? chunkChars : kChunkChars;
  size_t chunk = firstChunk;
  const size_t frontEnd = frontMatterEnd(s);
  for (size_t line = 0; line < n;) {
    size_t end = line, chars = 0;
    while (end < n && (chars < chunk || end < frontEnd)) chars += static_cast<size_t>(s.lines[end++].Size()) + 1;
    text.clear();
    appendLines(s, line, end, text);
    markdown::Options opts = s.opts;
    if (line != 0) opts.FrontMatter = false;  // only the document's first line opens one
    markdown::ParseHooks hooks;
    hooks.Refs = &s.refs;
    hooks.Cancel = cancel;
    hooks.BlocksOnly = true;  // where blocks start is all a part needs
    markdown::Document doc = markdown::ParseInPlace(text, opts, hooks);
    if (stopped()) return false;
    const auto& kids = doc.Root->Children();
    size_t take = kids.size(), next = end;
    if (end < n) {
      const size_t lastAt = kids.empty() ? 0 : line + static_cast<size_t>(kids.back()->SourceLine());
      if (kids.size() < 2 || lastAt <= line) {
        chunk *= 2;
        continue;
      }
      take = kids.size() - 1;
      next = lastAt;
      // A term below a definition list may still join it: that list too
      // is parsed again with the next chunk.
      if (kids[take - 1]->Kind == md::KindDefinitionList) {
        if (--take == 0 || kids[take]->SourceLine() == 0) {
          chunk *= 2;
          continue;
        }
        next = line + static_cast<size_t>(kids[take]->SourceLine());
      }
    }
    for (const auto& [label, ref] : doc.Refs) s.refs.try_emplace(label, ref);
    // Walked in order: indexing a linked child list would be quadratic.
    size_t k = 0;
    for (const Node* kid : kids) {
      if (k++ == take) break;
      const bool shows = showsRows(kid);
      const size_t at = line + static_cast<size_t>(kid->SourceLine());
      if (s.starts.empty()) {
        s.starts.push_back(0);
      } else if (shown && shows && at > static_cast<size_t>(s.starts.back()) && at < n) {
        s.starts.push_back(static_cast<int>(at));
      }
      shown = shown || shows;
    }
    line = next;
    chunk = firstChunk;
  }
  return true;
}
}  // namespace

int64_t PreviewPartSearches() { return partSearches.load(std::memory_order_relaxed); }

bool BuildPreviewSource(PreviewSource& s, const std::atomic<bool>* cancel, size_t chunkChars) {
  auto stopped = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
  s.big.clear();
  if (!s.partsKnown && !findParts(s, cancel, chunkChars)) return false;
  s.partsKnown = true;
  for (size_t i = 0; i < s.starts.size(); i++) {
    const size_t from = static_cast<size_t>(s.starts[i]), to = partEnd(s, i);
    bool big = static_cast<int64_t>(to - from) > kLoopLines;
    int64_t chars = 0;
    for (size_t l = from; l < to && !big; l++) big = (chars += s.lines[l].Size() + 1) > kLoopChars;
    if (!big) continue;
    if (stopped()) return false;
    s.big.emplace(i, PartRows(s, i));
  }
  return !stopped();
}

std::shared_ptr<const PreviewRows> PartRows(const PreviewSource& s, size_t i) {
  if (auto it = s.big.find(i); it != s.big.end()) return it->second;
  if (i >= s.starts.size()) return std::make_shared<const PreviewRows>();
  const size_t from = static_cast<size_t>(s.starts[i]);
  std::string text;
  appendLines(s, from, partEnd(s, i), text);
  markdown::Options opts = s.opts;
  if (from != 0) opts.FrontMatter = false;  // only the document's first line opens one
  markdown::ParseHooks hooks;
  hooks.Refs = &s.refs;
  markdown::Document doc = markdown::ParseInPlace(text, opts, hooks);
  previewRenderer r(s.theme, std::max(8, s.width), contextOf(s, i));
  r.block(doc.Root);
  if (i + 1 == s.starts.size()) r.finish();
  r.lines.Finish();
  return std::make_shared<const PreviewRows>(std::move(r.lines));
}

PreviewRows BuildPreviewRows(const markdown::Node* root, const Theme& th, int width,
                             const std::function<bool()>& stop) {
  previewRenderer r(th, std::max(8, width));
  r.stop = stop;
  if (root != nullptr) r.block(root);
  r.finish();
  r.lines.Finish();
  return std::move(r.lines);
}

std::vector<pvLine> RenderPreview(const markdown::Node* root, const Theme& th, int width) {
  PreviewRows rows = BuildPreviewRows(root, th, width);
  std::vector<pvLine> out;
  for (size_t i = 0; i < rows.size(); i++) out.push_back(rows.Row(i));
  return out;
}

}  // namespace kiv::ui
