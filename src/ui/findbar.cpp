/*
 * Implements the find and replace bar as a layer above the editor: keys, pastes and clicks edit
 * its two fields or switches, and any change of the query goes through applySearch, which clears
 * the old highlighting, builds a matcher and starts an incremental scan for the count and first
 * match. Work runs between keys with a deadline and drives three jobs: a queued step to the next
 * or previous match, a replace-all collecting its matches, and the scan. Each entry point calls
 * sync first, so a changed text or another current document restarts the search before anything
 * uses it. The free functions at the end find the bar on the layer stack or push a new one.
 */
#include "ui/findbar.h"

#include <algorithm>

#include "buffer/text.h"
#include "sys/quote.h"
#include "term/width.h"
#include "ui/context.h"
#include "ui/documents.h"
#include "ui/keymap.h"
#include "ui/workspace.h"

namespace kiv::ui {

namespace {

using Clock = std::chrono::steady_clock;

// The order is case, whole word, regexp; the switches array in Mouse and the on array in Draw
// index the same way.
constexpr const char* kLabels[3] = {"Aa", "W", ".*"};
// Cells taken by the " Find: " and " With: " labels; both fields start this far into the row.
constexpr int kFieldX = 7;
constexpr std::string_view kHint = " Enter replace  ·  Alt+A all  ·  Esc close ";

// Trims only spaces and tabs; "  a b " gives "a b", and an all-blank string gives "".
std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return std::string(s.substr(a, b - a + 1));
}

}  // namespace

// ---------------------------------------------------------------- searching

std::optional<int64_t> FindBar::count() const {
  // An empty or invalid query has no matcher and counts as zero, not as still counting.
  if (!matcher_) return 0;
  // Still counting: statusText shows " … " until the scan finishes.
  if (!scan_.CountDone()) return std::nullopt;
  return scan_.Count();
}

std::string FindBar::statusText() const {
  // An expression error wins over everything else, cut to 30 cells.
  if (!err.empty()) return fmt::format(" {} ", term::Truncate(err, 30, "…"));
  if (find.Empty()) return "";
  if (stepper_.Busy()) return " searching… ";
  if (gather_.Busy()) return " replacing… ";
  auto n = count();
  if (!n) return " … ";
  if (*n == 0) return " no matches ";
  return fmt::format(" {} match{} ", *n, *n == 1 ? "" : "es");
}

// Clears the highlighting of every view that shares the old matcher, then records the view,
// buffer, version and selection this search starts from; sync compares them later, and runScan
// uses the selection to tell whether the user moved.
void FindBar::applySearch(Context& ctx, bool select, bool now) {
  Documents& d = ctx.Docs();
  // The search moves with the bar: no other document keeps its highlighting.
  for (int i = 0; i < d.Count(); i++) {
    editor::View& o = *d.At(i).View;
    if (o.Matcher && o.Matcher == matcher_) o.ClearSearch();
  }
  editor::View& v = d.view();
  v.ClearSearch();
  matcher_.reset();
  scan_.Stop();
  // Stepping or replacing was for the search as it was, on the text as it was.
  cancelLong(ctx);
  err.clear();
  view_ = &v;
  buf_ = v.Buf;
  version_ = v.Buf->Version();
  selectWhenFound_ = select;
  foundApplied_ = false;
  selAnchor_ = v.Anchor;
  selCursor_ = v.Cursor;
  // Empty query: the matcher stays null, so count() is 0 and the status is blank.
  if (find.Empty()) return;
  auto m = buffer::NewMatcher(find.Text(), caseSensitive, wholeWord, regexp);
  // An invalid expression leaves no matcher; err is what the status and replaceAll report.
  if (!m) {
    err = m.error().Message();
    return;
  }
  matcher_ = std::make_shared<buffer::Matcher>(std::move(*m));
  v.Matcher = matcher_;
  // From the selection's start, so that a longer query keeps the match it
  // extends.
  scan_.Start(*v.Buf, matcher_, v.SelStart(), kCountLimit);
  // Only with now: part of this key's own time slice goes to the scan; otherwise Work does all of
  // it later.
  if (now) runScan(ctx, Clock::now() + keySlice, 2);
}

// The first match is applied only once per search: foundApplied_ is set as soon as the find part
// ends, even with no match, while later calls from Work keep counting.
void FindBar::runScan(Context& ctx, Clock::time_point deadline, int atLeast) {
  scan_.Run(deadline, atLeast);
  if (foundApplied_ || !scan_.FindDone()) return;
  foundApplied_ = true;
  editor::View& v = ctx.Docs().view();
  const auto& m = scan_.Found();
  if (!m) return;
  v.LastFind = *m;
  v.HasLastFind = true;
  // Not when the user has moved on since the key that started the search.
  if (selectWhenFound_ && live && v.Anchor == selAnchor_ && v.Cursor == selCursor_) {
    v.SetSelection(m->Start, m->End);
    v.EnsureVisible();
  }
}

// Restarts when the current view or its buffer is another, when something else replaced or cleared
// the view's matcher, or when the text changed under a live matcher; with no matcher an edit alone
// changes nothing.
void FindBar::sync(Context& ctx) {
  const editor::View& v = ctx.Docs().view();
  const bool moved = view_ != &v || buf_ != v.Buf;
  if (!moved && v.Matcher == matcher_ && (!matcher_ || v.Buf->Version() == version_)) return;
  // Typing in the document with the bar open must not wait for the search.
  applySearch(ctx, false, false);
}

// sync runs first so every job works on the current text; the step goes before the replace-all,
// and the scan gets time only when neither is busy.
void FindBar::Work(Context& ctx, Clock::time_point deadline) {
  sync(ctx);
  if (stepper_.Busy()) runStep(ctx, deadline, 1);
  if (gather_.Busy()) runGather(ctx, deadline);
  // The count waits while a step or a replace-all took the time.
  if (!stepper_.Busy() && !gather_.Busy()) runScan(ctx, deadline);
}

// The return value lets Key swallow an Esc that stopped something instead of closing the bar.
bool FindBar::cancelLong(Context& ctx, bool esc) {
  const bool stepping = stepper_.Busy(), replacing = gather_.Busy();
  stepper_.Stop();
  stepsMore_ = 0;
  gather_.Stop();
  if (replacing) {
    ctx.Notify(msgInfo, "Replace all cancelled");
  } else if (stepping && esc) {
    ctx.Notify(msgInfo, "Search cancelled");
  }
  return stepping || replacing;
}

// A step is stale once the selection differs from what startStep recorded or the text version
// moved on.
void FindBar::dropStaleStep(Context& ctx) {
  if (!stepper_.Busy()) return;
  const editor::View& v = ctx.Docs().view();
  if (v.Anchor != stepAnchor_ || v.Cursor != stepCursor_ || stepper_.Version() != v.Buf->Version()) {
    stepper_.Stop();
    stepsMore_ = 0;
  }
}

// Without a matcher there is nothing to step through, so the bar opens instead. A press in the
// same direction while a step is busy only queues one more step; the opposite direction starts
// afresh.
void FindBar::step(Context& ctx, int dir) {
  sync(ctx);
  if (!matcher_) {
    openFind(ctx, withReplace);
    return;
  }
  if (stepper_.Busy() && stepper_.Dir() == (dir > 0 ? 1 : -1)) {
    stepsMore_++;
    return;
  }
  // Stepping leaves a replace-all under way, and says so.
  cancelLong(ctx);
  // The user steps now: the first match of the search typed is not selected
  // behind their back.
  selectWhenFound_ = false;
  startStep(ctx.Docs().view(), dir);
  runStep(ctx, Clock::now() + keySlice, 2);
}

// Starts from the view's FindFrom position for the direction and records the selection, which
// dropStaleStep later compares.
void FindBar::startStep(editor::View& v, int dir) {
  stepper_.Start(*v.Buf, matcher_, v.FindFrom(dir), dir);
  stepAnchor_ = v.Anchor;
  stepCursor_ = v.Cursor;
}

void FindBar::runStep(Context& ctx, Clock::time_point deadline, int atLeast) {
  // Moved on meanwhile: the match is no longer wanted.
  dropStaleStep(ctx);
  if (!stepper_.Busy()) return;
  editor::View& v = ctx.Docs().view();
  // Run returns true while still looking. Each finished step selects its match, then a queued
  // press starts a new step from that selection, now needing only one slice; with stepsMore_ at 2,
  // three matches are selected in turn.
  while (!stepper_.Run(deadline, atLeast)) {
    const std::optional<buffer::Range> found = stepper_.Found();
    const int dir = stepper_.Dir();
    stepper_.Stop();
    // Nothing found: queued presses are dropped with the notice.
    if (!found) {
      stepsMore_ = 0;
      ctx.Notifyf(msgInfo, "No matches for {}", sys::Quote(matcher_->Query()));
      return;
    }
    v.SelectFound(*found);
    v.EnsureVisible();
    if (stepsMore_ == 0) return;
    stepsMore_--;
    startStep(v, dir);
    atLeast = 1;
  }
}

void FindBar::toggle(Context& ctx, bool& sw) {
  sw = !sw;
  applySearch(ctx, false);
}

// With no matcher there is no template to check.
bool FindBar::templateOk(Context& ctx) {
  if (!matcher_) return true;
  auto st = matcher_->CheckTemplate(replace.Text());
  if (st) return true;
  ctx.Notifyf(msgAlert, "Cannot replace: {}", st.error().Message());
  return false;
}

// After a replacement the search is rebuilt so the count and highlighting follow the changed text;
// when nothing was replaced the view only scrolls.
void FindBar::replaceOne(Context& ctx) {
  if (readOnlyGuard(ctx) || !templateOk(ctx)) return;
  editor::View& v = ctx.Docs().view();
  if (v.ReplaceCurrent(replace.Text())) {
    applySearch(ctx, false);
    afterEdit(ctx);
  } else {
    v.EnsureVisible();
  }
}

// An invalid expression is reported before the template check. The template is copied now because
// the replacement field may change while matches are still being gathered.
void FindBar::replaceAll(Context& ctx) {
  if (readOnlyGuard(ctx)) return;
  if (!err.empty()) {
    ctx.Notifyf(msgAlert, "Cannot replace: {}", err);
    return;
  }
  if (!templateOk(ctx) || !matcher_) return;
  stepper_.Stop();
  stepsMore_ = 0;
  gather_.Start(*ctx.Docs().view().Buf, matcher_);
  gatherTmpl_ = replace.Text();
  runGather(ctx, Clock::now() + keySlice);
}

// Any edit since the gather began cancels it, with the cancelled notice from cancelLong. Run
// returns true while still gathering; once done, all matches are replaced in one call.
void FindBar::runGather(Context& ctx, Clock::time_point deadline) {
  editor::View& v = ctx.Docs().view();
  if (gather_.Version() != v.Buf->Version()) {
    cancelLong(ctx);
    return;
  }
  if (gather_.Run(deadline)) return;
  const std::vector<buffer::Range> found = std::move(gather_.Matches());
  gather_.Stop();
  const int64_t n = v.ReplaceMatches(found, gatherTmpl_);
  ctx.Notifyf(msgOK, "Replaced {} occurrence{}", n, n == 1 ? "" : "s");
  applySearch(ctx, false);
  afterEdit(ctx);
}

// ---------------------------------------------------------------- events

bool FindBar::Key(Context& ctx, const term::Event& e) {
  // Esc stops a long step or replace-all first, also with keys going to
  // the editor; the next one closes the bar.
  if (e.Key == term::KeyEsc && e.Mod == 0 && cancelLong(ctx, true)) return true;
  // Not live: the editor takes the key, though Esc above still cancels long work.
  if (!live) return false;
  sync(ctx);
  const bool shift = e.Mod & term::ModShift;
  // Alt counts only without Ctrl.
  const bool alt = (e.Mod & term::ModAlt) && !(e.Mod & term::ModCtrl);
  switch (e.Key) {
    case term::KeyEnter:
      // Enter replaces only from the replacement field; otherwise it steps, and Shift+Enter steps
      // back.
      if (withReplace && focus == 1) {
        replaceOne(ctx);
      } else {
        step(ctx, shift ? -1 : 1);
      }
      return true;
    case term::KeyTab:
    case term::KeyBacktab:
      // Focus toggles between 0 and 1 only when the replacement row is shown.
      if (withReplace) focus = 1 - focus;
      return true;
    case term::KeyEsc:
      Close(ctx);
      return true;
    case term::KeyUp:
      step(ctx, -1);
      return true;
    case term::KeyDown:
      step(ctx, 1);
      return true;
    default:
      break;
  }
  // Stepping keeps the bar taking keys, so the query can be refined after.
  if (auto k = keyID(e)) {
    if (Action a = ActionForKey(*k); a == ActFindNext || a == ActFindPrev) {
      step(ctx, a == ActFindNext ? 1 : -1);
      return true;
    }
  }
  if (e.Key == term::KeyRune && alt) {
    switch (e.Rune) {
      case U'a':
      case U'A':
        // Without the replacement row Alt+A falls through to the field.
        if (!withReplace) break;
        replaceAll(ctx);
        return true;
      case U'c':
      case U'C':
        toggle(ctx, caseSensitive);
        return true;
      case U'w':
      case U'W':
        toggle(ctx, wholeWord);
        return true;
      case U'e':
      case U'E':
        toggle(ctx, regexp);
        return true;
      case U'r':
      case U'R':
        // Hiding the replacement row moves focus back to the search field and resizes the bar at
        // once.
        withReplace = !withReplace;
        if (!withReplace) focus = 0;
        ctx.Shown().BarRows = rows();
        return true;
      default:
        break;
    }
  }
  // Only a changed query searches again; cursor keys inside the field do not. Typed keys select
  // the first match once found.
  const std::u32string before = find.runes;
  // A key the field refuses makes the bar idle and passes through.
  if (!field().key(e)) {
    // Not the bar's key: the editor takes it, and the keys after it.
    live = false;
    return false;
  }
  if (find.runes != before) applySearch(ctx, true);
  return true;
}

// Pasted text searches without selecting the first match, unlike typed keys.
bool FindBar::Paste(Context& ctx, std::string_view text) {
  if (!live) return false;
  sync(ctx);
  const std::u32string before = find.runes;
  field().insert(text);
  if (find.runes != before) applySearch(ctx, false);
  return true;
}

// Only a left press inside the bar is taken; a click on a switch flips it, a click on a field
// focuses it and makes the bar live again, and a click on a label passes through.
bool FindBar::Mouse(Context& ctx, const term::Event& e) {
  if (e.Action != term::MousePress || e.Button != term::ButtonLeft) return false;
  const term::Rect r = area(ctx);
  if (r.Empty() || !r.Contains(e.X, e.Y)) return false;
  sync(ctx);
  const geometry g = layout(r.W);
  bool* switches[3] = {&caseSensitive, &wholeWord, &regexp};
  for (int i = 0; i < 3; i++) {
    const term::Rect& t = g.toggles[i];
    if (t.W > 0 && e.Y == r.Y && e.X >= r.X + t.X && e.X < r.X + t.X + t.W) {
      toggle(ctx, *switches[i]);
      return true;
    }
  }
  if (e.X < r.X + kFieldX) return false;
  if (e.Y == r.Y) {
    focus = 0;
    live = true;
    find.clickAt(r.X + kFieldX, e.X);
    return true;
  }
  if (withReplace && e.Y == r.Y + 1) {
    focus = 1;
    live = true;
    replace.clickAt(r.X + kFieldX, e.X);
    return true;
  }
  return false;
}

// Clears highlighting as applySearch does, stops all work, gives the rows back and removes the bar
// from the stack.
void FindBar::Close(Context& ctx) {
  Documents& d = ctx.Docs();
  for (int i = 0; i < d.Count(); i++) {
    editor::View& o = *d.At(i).View;
    if (o.Matcher && o.Matcher == matcher_) o.ClearSearch();
  }
  d.view().ClearSearch();
  scan_.Stop();
  cancelLong(ctx);
  matcher_.reset();
  ctx.Shown().BarRows = 0;
  ctx.Pop(this);
}

// ---------------------------------------------------------------- drawing

term::Rect FindBar::area(const Context& ctx) const {
  const term::Rect a = ctx.Area();
  return layoutFor(a.W, a.H, ctx.Shown(), ctx.Docs()).bar;
}

// For w 80 with " 3 matches " (11 cells): the switches take 5+4+5 = 14, so findW is 80-7-14-11-1 =
// 47, statusX 55, and the switches sit at 66, 71 and 75. On a narrow row findW stays at 8 and the
// first switch that does not fit ends the loop, leaving it and those after it at W 0.
FindBar::geometry FindBar::layout(int w) const {
  geometry g;
  const int statusW = term::StringWidth(statusText());
  int switchesW = 0;
  for (const char* l : kLabels) switchesW += term::StringWidth(l) + 3;
  g.findW = std::max(8, w - kFieldX - switchesW - statusW - 1);
  g.statusX = kFieldX + g.findW + 1;
  int x = g.statusX + statusW;
  for (int i = 0; i < 3; i++) {
    const int lw = term::StringWidth(kLabels[i]) + 2;
    if (x + lw > w) break;
    g.toggles[i] = {x, 0, lw, 1};
    x += lw + 1;
  }
  const int hintW = term::StringWidth(kHint);
  g.replaceW = std::max(8, w - kFieldX - hintW - 1);
  // The hint is drawn only when the replacement field at its width and the hint both fit.
  g.hint = kFieldX + g.replaceW + 1 + hintW <= w;
  return g;
}

void FindBar::Settle(Context& ctx, int w, int h) {
  sync(ctx);
  dropStaleStep(ctx);
  // Bar rows only grow here; Alt+R and Close set them outright.
  if (ctx.Shown().BarRows < rows()) ctx.Shown().BarRows = rows();
  const geometry g = layout(layoutFor(w, h, ctx.Shown(), ctx.Docs()).bar.W);
  find.settle(g.findW);
  replace.settle(g.replaceW);
}

void FindBar::Draw(const Context& ctx, term::Screen& scr) const {
  const term::Rect r = area(ctx);
  if (r.Empty()) return;
  const Theme& th = ctx.CurrentTheme();
  const term::Style label{th.Text.Fg, th.StatusBar.Bg, th.StatusBar.Attr};
  const geometry g = layout(r.W);
  const int right = r.X + r.W;
  // Once keys go to the editor the fields look idle, so the bar never
  // seems to take the keys typed into the document.
  term::Style field = th.Field;
  if (!live) {
    field = th.MenuDim;
    field.Attr |= term::AttrDim;
  }

  scr.Fill({r.X, r.Y, r.W, 1}, U' ', th.StatusBar);
  scr.SetStringClipped(r.X, r.Y, " Find: ", label, right);
  find.draw(scr, r.X + kFieldX, r.Y, std::min(g.findW, r.W - kFieldX), field);
  if (std::string st = statusText(); !st.empty()) {
    term::Style s = th.MenuDim;
    if (!err.empty()) {
      s = th.StatusAlert;
    } else if (count() == 0) {
      s = {th.StatusAlert.Bg, th.StatusBar.Bg, th.StatusBar.Attr};
    }
    scr.SetStringClipped(r.X + g.statusX, r.Y, st, s, right);
  }
  const bool on[3] = {caseSensitive, wholeWord, regexp};
  for (int i = 0; i < 3; i++) {
    const term::Rect& t = g.toggles[i];
    // Layout leaves every switch after the first that did not fit at W 0, so the loop can stop.
    if (t.W == 0) break;
    scr.SetString(r.X + t.X, r.Y, fmt::format(" {} ", kLabels[i]), on[i] ? th.StatusKey : th.MenuDim);
  }

  // The replacement row needs a second row of height.
  if (!withReplace || r.H < 2) return;
  const int y = r.Y + 1;
  scr.Fill({r.X, y, r.W, 1}, U' ', th.StatusBar);
  scr.SetStringClipped(r.X, y, " With: ", label, right);
  replace.draw(scr, r.X + kFieldX, y, std::min(g.replaceW, r.W - kFieldX), field);
  if (g.hint) scr.SetString(right - term::StringWidth(kHint), y, kHint, th.MenuDim);
}

std::optional<CursorSpot> FindBar::Cursor(const Context& ctx) const {
  if (!live) return std::nullopt;
  const term::Rect r = area(ctx);
  if (r.Empty()) return std::nullopt;
  const bool second = focus == 1 && withReplace;
  // Focus in the replacement field but no room for its row: no cursor.
  if (second && r.H < 2) return std::nullopt;
  return CursorSpot{true, field().cursorX(r.X + kFieldX), r.Y + (second ? 1 : 0), term::CursorBar};
}

// ---------------------------------------------------------------- opening

FindBar* findBar(Context& ctx) {
  // Only the layers above the documents are searched.
  for (const auto& l : ctx.Above()) {
    if (auto* b = dynamic_cast<FindBar*>(l.get())) return b;
  }
  return nullptr;
}

// Reuses the bar already open, making it live with focus on the search field. A selection within
// one line becomes the query, scrolled to its start.
void openFind(Context& ctx, bool withReplace) {
  FindBar* b = findBar(ctx);
  if (!b) {
    auto nb = std::make_unique<FindBar>();
    b = nb.get();
    ctx.Push(std::move(nb));
  }
  b->withReplace = withReplace;
  b->live = true;
  b->focus = 0;
  ctx.Shown().BarRows = b->rows();
  const editor::View& v = ctx.Docs().view();
  // Within one line only: a selection of several lines is not a query.
  if (v.HasSelection() && v.SelStart().Line == v.SelEnd().Line) {
    b->find.set(buffer::AsText(v.SelectedText()));
    b->find.scroll = 0;
  }
  b->applySearch(ctx, false);
}

void findStep(Context& ctx, int dir) {
  if (FindBar* b = findBar(ctx)) {
    b->step(ctx, dir);
  } else {
    openFind(ctx, false);
  }
}

// openFind already searched, but the query set after it needs its own applySearch before stepping
// to the next match.
void cmdFind(Context& ctx, std::string_view arg) {
  openFind(ctx, false);
  if (arg.empty()) return;
  FindBar* b = findBar(ctx);
  b->find.set(arg);
  b->applySearch(ctx, false);
  b->step(ctx, 1);
}

// "foo / bar baz" gives foo and "bar baz"; "foo   bar   baz" gives foo and "bar baz"; a single
// word leaves the replacement empty. Nothing is replaced.
void cmdReplace(Context& ctx, std::string_view arg) {
  openFind(ctx, true);
  if (arg.empty()) return;
  std::string what, with;
  if (size_t slash = arg.find('/'); slash != std::string_view::npos) {
    what = trim(arg.substr(0, slash));
    with = trim(arg.substr(slash + 1));
  } else {
    std::string rest = trim(arg);
    size_t sp = rest.find_first_of(" \t");
    what = rest.substr(0, sp);
    if (sp != std::string::npos) {
      // The other words, joined by single spaces.
      std::string_view tail = std::string_view(rest).substr(sp);
      for (size_t i = 0; i < tail.size();) {
        size_t a = tail.find_first_not_of(" \t", i);
        if (a == std::string_view::npos) break;
        size_t z = tail.find_first_of(" \t", a);
        if (!with.empty()) with += ' ';
        with += tail.substr(a, z == std::string_view::npos ? std::string_view::npos : z - a);
        i = z == std::string_view::npos ? tail.size() : z;
      }
    }
  }
  FindBar* b = findBar(ctx);
  b->find.set(what);
  b->replace.set(with);
  b->applySearch(ctx, false);
}

}  // namespace kiv::ui
