/*
 * Implements the slash-command bar. It resolves typed text to an action row by name, alias, prefix
 * or fuzzy text and hands that action and its arguments to Context::Do. Commands() fixes the order
 * once, from kOrder and then the action table. The CommandBar layer keeps its field, suggestions
 * and selection in step through refresh, which runs after each text change. While the bar exists
 * it reserves one chrome row, and geometry recomputes its rectangles from the current layout on
 * every draw, cursor query and click.
 */
#include "ui/commandbar.h"

#include <algorithm>
#include <array>

#include "term/width.h"
#include "ui/context.h"
#include "ui/documents.h"
#include "ui/gotoline.h"
#include "ui/keymap.h"
#include "ui/numbers.h"
#include "ui/util.h"
#include "ui/workspace.h"

namespace kiv::ui {

namespace {

// The order users meet the commands in: the suggestion list and the help
// read it. It groups commands by what people reach for (files, then finding,
// then formatting, then the view), which is not the action table's order,
// since that one follows the key reference. Names, not actions, so a
// command whose row is not in the table yet is simply left out.
constexpr std::array kOrder = {
    "help",       "keys",     "browse",   "about",      "open",      "new",       "save",       "saveas",
    "reload",     "export",   "close",    "quit",       "find",      "replace",   "goto",       "outline",
    "stats",      "heading",  "bold",     "italic",     "strike",    "highlight", "code",       "codeblock",
    "quote",      "list",     "numbered", "task",       "check",     "link",      "wikilink",   "image",
    "table",      "callout",  "footnote", "rule",       "formattable", "renumber", "theme",     "wrap",
    "numbers",    "whitespace", "split",  "graph",      "localgraph", "backlinks", "reindex",   "vault",
    "zen",        "typewriter", "tabwidth", "spaces",   "readonly",
};

// The bar's own hint, right of the field when the row is wide enough.
constexpr std::string_view kHint = " Tab complete · Enter run · Esc cancel ";
// This is the display width of kHint, 39 cells. Draw places the hint at the bar's right edge minus
// this width, so the two must agree.
constexpr int kHintW = 39;
// At most this many suggestions are shown, and fewer when the editor area above the bar is
// shorter.
constexpr int kMaxListRows = 10;

}  // namespace

// Built once, on the first call: first the names in kOrder, in that order, then every other named
// row in table order. Rows with an empty Name never appear.
const std::vector<const ActionRow*>& Commands() {
  static const std::vector<const ActionRow*> rows = [] {
    std::vector<const ActionRow*> out;
    for (const char* name : kOrder) {
      for (const ActionRow& r : Actions()) {
        if (r.Name == name) out.push_back(&r);
      }
    }
    // A word missing from the order still works, listed last.
    for (const ActionRow& r : Actions()) {
      // The find keeps rows already placed from kOrder from being added a second time.
      if (!r.Name.empty() && std::find(out.begin(), out.end(), &r) == out.end()) out.push_back(&r);
    }
    return out;
  }();
  return rows;
}

// Exact names and aliases are tried across all commands first. Only then is a prefix tried, and it
// must match exactly one name: "re" matches reload, replace, renumber, reindex and readonly, so
// with no exact match it gives nullptr. Aliases take no part in the prefix pass.
const ActionRow* lookupCommand(std::string_view word) {
  if (word.empty()) return nullptr;
  for (const ActionRow* r : Commands()) {
    if (r->Name == word || std::find(r->Aliases.begin(), r->Aliases.end(), word) != r->Aliases.end()) return r;
  }
  const ActionRow* only = nullptr;
  for (const ActionRow* r : Commands()) {
    if (!r->Name.starts_with(word)) continue;
    if (only) return nullptr;  // ambiguous
    only = r;
  }
  return only;
}

void RunCommand(Context& ctx, std::string_view text) {
  text = trimSpace(text);
  if (text.starts_with('/')) text.remove_prefix(1);
  if (text.starts_with(':')) text.remove_prefix(1);
  if (text.empty()) return;
  size_t cut = text.find_first_of(" \t");
  std::string word = foldCase(text.substr(0, cut));
  std::string_view args = cut == std::string_view::npos ? std::string_view{} : trimSpace(text.substr(cut));
  if (auto n = parseWhole(word)) {
    moveToLine(ctx, *n);
    return;
  }
  const ActionRow* r = lookupCommand(word);
  if (!r) {
    ctx.Notifyf(msgAlert, "Unknown command {:?}. Type /help for the list.", word);
    return;
  }
  ctx.Do(r->Action, args);
}

// Matching is case-insensitive after trimming, so "ON" and " yes " both turn the switch on.
bool parseToggle(std::string_view text, bool current) {
  std::string t = foldCase(trimSpace(text));
  for (const char* on : {"1", "on", "yes", "true", "enable", "enabled"}) {
    if (t == on) return true;
  }
  for (const char* off : {"0", "no", "off", "false", "disable", "disabled"}) {
    if (t == off) return false;
  }
  return !current;
}

// Only the topmost layer is checked for a bar. A bar lying under another layer is not found, and a
// second one is pushed.
void openCommandBar(Context& ctx, std::string_view text) {
  if (auto* open = dynamic_cast<CommandBar*>(ctx.Top())) {
    open->setText(text);
    return;
  }
  auto bar = std::make_unique<CommandBar>(ctx);
  bar->setText(text);
  ctx.Push(std::move(bar));
}

// ---------------------------------------------------------------- the bar

CommandBar::CommandBar(Context& ctx) : chrome_(&ctx.Shown()) { chrome_->BarRows = 1; }

// The application outlives its layers, so its chrome is still there.
CommandBar::~CommandBar() { chrome_->BarRows = 0; }

// Resets the selection to the first suggestion before refresh rebuilds the list.
void CommandBar::setText(std::string_view text) {
  field.set(text);
  sel = 0;
  refresh();
}

// The word is the text up to its first space, with one leading "/" removed and case folded. Names
// that begin with the word come first, then rows matched only by an alias prefix; fuzzy matching
// on name and help runs only when both give nothing. An empty word matches every name. sel is
// clamped into the new list, or set to 0 when the list is empty.
void CommandBar::refresh() {
  const std::string text = field.Text();
  std::string_view t = trimSpace(text);
  if (t.starts_with('/')) t.remove_prefix(1);
  const std::string w = foldCase(t.substr(0, t.find(' ')));
  suggestions.clear();
  for (const ActionRow* r : Commands()) {
    if (r->Name.starts_with(w)) suggestions.push_back(r);
  }
  for (const ActionRow* r : Commands()) {
    if (r->Name.starts_with(w)) continue;
    for (const std::string& a : r->Aliases) {
      if (a.starts_with(w)) {
        suggestions.push_back(r);
        break;
      }
    }
  }
  if (suggestions.empty()) {
    for (const ActionRow* r : Commands()) {
      if (fuzzyMatch(r->Name + " " + r->Help, w)) suggestions.push_back(r);
    }
  }
  sel = suggestions.empty() ? 0 : std::clamp(sel, 0, static_cast<int>(suggestions.size()) - 1);
}

// Replaces the typed word with "/" plus the selected name and keeps everything from the first
// space on, so "/th pa" with theme selected becomes "/theme pa". With nothing after the word, a
// command that takes arguments gets a trailing space so its argument can be typed at once.
void CommandBar::complete() {
  if (suggestions.empty()) return;
  const ActionRow& r = *suggestions[static_cast<size_t>(sel)];
  const std::string text = field.Text();
  std::string_view typed = text;
  if (typed.starts_with('/')) typed.remove_prefix(1);
  std::string out = "/";
  out += r.Name;
  // What was typed after the word stays: the argument begun so far.
  if (size_t space = typed.find(' '); space != std::string_view::npos) {
    out += typed.substr(space);
  } else if (!r.Args.empty()) {
    out += ' ';
  }
  field.set(out);
  refresh();
}

bool CommandBar::Key(Context& ctx, const term::Event& e) {
  if (e.Kind != term::EventKey) return false;
  const bool plain = (e.Mod & (term::ModCtrl | term::ModAlt)) == 0;
  if (plain) {
    switch (e.Key) {
      // The text is copied out and the bar popped before running, so a command that opens a bar or
      // layer does not find this bar on top.
      case term::KeyEnter: {
        std::string text(trimSpace(field.Text()));
        ctx.Pop(this);
        RunCommand(ctx, text);
        return true;
      }
      case term::KeyTab:
        complete();
        return true;
      case term::KeyEsc:
        ctx.Pop(this);
        return true;
      case term::KeyUp:
        // Up and Down keep sel inside the list, and leave it at 0 when the list is empty.
        sel = std::max(sel - 1, 0);
        return true;
      case term::KeyDown:
        sel = std::clamp(sel + 1, 0, std::max(static_cast<int>(suggestions.size()) - 1, 0));
        return true;
      default:
        break;
    }
  }
  // Other keys go to the field. The suggestions are rebuilt only when the text actually changed,
  // so cursor moves keep the selection.
  const std::string before = field.Text();
  if (field.key(e)) {
    if (field.Text() != before) refresh();
    return true;
  }
  // Bound keys the field has no use for still run their actions (Ctrl+S
  // saves with the bar open); the rest stop here rather than edit the text.
  if (auto k = keyID(e); k && ActionForKey(*k) != ActNone) return false;
  return true;
}

bool CommandBar::Paste(Context&, std::string_view text) {
  field.insert(text);
  refresh();
  return true;
}

// The bar is the bottom row of the layout's bar area. The field gets what remains after the 3-cell
// " › " prefix, and the hint is shown only if that still leaves 10 field cells. For example, an
// 80-wide bar gives 80-3-39-1 = 37 field cells with the hint, while a 50-wide bar gives 7, so
// there is no hint and the field gets 47.
CommandBar::Geometry CommandBar::geometry(const Context& ctx, int W, int H) const {
  Geometry g;
  const Layout l = layoutFor(W, H, ctx.Shown(), ctx.Docs());
  if (l.bar.Empty()) return g;
  g.bar = {l.bar.X, l.bar.Y + l.bar.H - 1, l.bar.W, 1};
  const int wide = g.bar.W - 3 - kHintW - 1;
  g.hint = wide >= 10;
  g.fieldW = std::max(g.hint ? wide : g.bar.W - 3, 1);
  int n = std::min(static_cast<int>(suggestions.size()), kMaxListRows);
  // The list never rises above the editor's top row. first scrolls the list so that sel stays on
  // its last shown row: with 10 rows and sel 14, first is 5.
  n = std::min(n, g.bar.Y - l.editor.Y);
  if (n > 0) {
    g.list = {0, g.bar.Y - n, W, n};
    g.first = sel < n ? 0 : sel - n + 1;
  }
  return g;
}

// Gives the field the width it will be drawn at, so it can scroll its text to fit.
void CommandBar::Settle(Context& ctx, int w, int h) { field.settle(geometry(ctx, w, h).fieldW); }

// Each suggestion reads "/name args", clipped before column 30. Its help starts at column 32 and
// appears only when the list is wider than 34 cells.
void CommandBar::Draw(const Context& ctx, term::Screen& scr) const {
  const Geometry g = geometry(ctx, scr.Width(), scr.Height());
  if (g.bar.Empty()) return;
  const Theme& th = ctx.CurrentTheme();
  if (!g.list.Empty()) {
    scr.Fill(g.list, U' ', th.MenuItem);
    for (int row = 0; row < g.list.H; row++) {
      const int i = g.first + row;
      if (i >= static_cast<int>(suggestions.size())) break;
      const ActionRow& r = *suggestions[static_cast<size_t>(i)];
      const int y = g.list.Y + row;
      const bool selected = i == sel;
      if (selected) scr.Fill({0, y, g.list.W, 1}, U' ', th.MenuSel);
      std::string word = "/" + r.Name;
      if (!r.Args.empty()) word += " " + r.Args;
      scr.SetStringClipped(2, y, word, selected ? th.MenuSel : th.MenuItem, std::min(30, g.list.W));
      if (g.list.W - 2 > 32) scr.SetStringClipped(32, y, r.Help, selected ? th.MenuSel : th.MenuDim, g.list.W - 2);
    }
  }
  scr.Fill(g.bar, U' ', th.Field);
  scr.SetString(g.bar.X, g.bar.Y, " › ", th.StatusKey);
  field.draw(scr, g.bar.X + 3, g.bar.Y, g.fieldW, th.Field);
  if (g.hint) scr.SetString(g.bar.X + g.bar.W - kHintW, g.bar.Y, kHint, th.MenuDim);
}

// When the layout leaves no bar row, the result is an empty CursorSpot; otherwise it is a bar
// cursor in the field, which starts 3 cells in.
std::optional<CursorSpot> CommandBar::Cursor(const Context& ctx) const {
  const term::Rect a = ctx.Area();
  const Geometry g = geometry(ctx, a.W, a.H);
  if (g.bar.Empty()) return CursorSpot{};
  return CursorSpot{true, field.cursorX(g.bar.X + 3), g.bar.Y, term::CursorBar};
}

// Only presses count, and only after the bar has been shown, because the hit test uses the drawn
// geometry. A left click on a suggestion that takes arguments fills the field with "/name " for
// typing; one without arguments closes the bar and runs the command at once. Other presses on the
// list or bar are consumed, and presses elsewhere return false.
bool CommandBar::Mouse(Context& ctx, const term::Event& e) {
  if (e.Action != term::MousePress || !Shown) return false;
  const term::Rect a = ctx.Area();
  const Geometry g = geometry(ctx, a.W, a.H);
  if (g.list.Contains(e.X, e.Y)) {
    if (e.Button != term::ButtonLeft) return true;
    const int i = g.first + (e.Y - g.list.Y);
    if (i >= static_cast<int>(suggestions.size())) return true;
    sel = i;
    const ActionRow& r = *suggestions[static_cast<size_t>(i)];
    if (!r.Args.empty()) {
      field.set("/" + r.Name + " ");
      refresh();
    } else {
      ctx.Pop(this);
      RunCommand(ctx, "/" + r.Name);
    }
    return true;
  }
  if (g.bar.Contains(e.X, e.Y)) {
    if (e.Button == term::ButtonLeft) field.clickAt(g.bar.X + 3, e.X);
    return true;
  }
  return false;
}

}  // namespace kiv::ui
