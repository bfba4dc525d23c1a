/*
 * Implements the shared dialog layer and its two kinds, text input and filterable list.
 * Dialog::geometry turns the title, lines, field, list and buttons into rectangles for a given
 * screen size, falling back to a one-row compact bar at the bottom when the box cannot fit. Draw,
 * Cursor, Settle and Mouse each recompute the geometry instead of storing it. A key goes first to
 * the kind's kindKey, then to the shared button handling. accept, runButton and dismiss pop the
 * dialog before any callback runs, so a callback may push a new layer.
 */
#include "ui/dialog.h"

#include <algorithm>

#include <utf8proc.h>

#include "term/utf8.h"
#include "term/width.h"
#include "ui/context.h"

namespace kiv::ui {

using term::Event;

namespace {

bool plainRune(const Event& e) { return e.Key == term::KeyRune && (e.Mod & (term::ModAlt | term::ModCtrl)) == 0; }

char32_t fold(char32_t r) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r))); }

char32_t firstRune(std::string_view s) {
  size_t i = 0;
  return s.empty() ? 0 : term::DecodeRune(s, i);
}

// Each button takes its label plus pad cells on each side, with one cell between neighbours;
// starting at -1 drops the gap after the last one. Labels of 2 and 6 cells at pad 2 take 6 + 1 +
// 10 = 17.
int buttonsWidth(const std::vector<Button>& buttons, int pad) {
  int total = -1;
  for (const auto& b : buttons) total += term::StringWidth(b.Label) + 2 * pad + 1;
  return total;
}

}  // namespace

// ---------------------------------------------------------------- geometry

const std::string& Dialog::promptText() const {
  // Kinds without a prompt return this empty string. It is static so that the returned reference
  // stays valid.
  static const std::string none;
  return none;
}

// The width grows to fit the longest line plus 6, the title plus 8, and the kind's minimum. The
// height counts lines, field, list and button rows. Both are then kept within W-4 and H-2, but
// never below 8 wide or 3 high.
Dialog::Geometry Dialog::geometry(int W, int H) const {
  Geometry g;
  int w = minWidth();
  for (const auto& l : lines) w = std::max(w, term::StringWidth(l) + 6);
  w = std::max(w, term::StringWidth(title) + 8);
  // Lines take one row each plus a blank row and the frame rows. With no lines, only the two frame
  // rows remain.
  int h = lines.empty() ? 2 : static_cast<int>(lines.size()) + 3;
  if (hasField() && listRows() == 0) h += 3;
  if (listRows() > 0) h += listRows() + 3;
  if (!buttons.empty()) h += 2;
  w = std::max(std::min(w, W - 4), 8);
  h = std::max(std::min(h, H - 2), 3);

  // Buttons that do not fit the box widen it up to the screen's edges, then
  // lose some padding; failing that, the dialog goes compact.
  int pad = 2;
  if (!buttons.empty()) {
    // Example: on an 80-wide screen, a 40-wide box whose buttons need 50 cells at pad 2 widens to
    // 52. If they need 90, it widens to 78, the padding then drops to 1, and if they still do not
    // fit the dialog goes compact.
    auto fits = [&](int p) { return buttonsWidth(buttons, p) <= w - 2; };
    if (!fits(pad)) w = std::max(w, std::min(buttonsWidth(buttons, pad) + 2, W - 2));
    if (!fits(pad)) pad = 1;
    if (!fits(pad)) w = std::max(w, std::min(buttonsWidth(buttons, pad) + 2, W - 2));
    if (!fits(pad)) g.compact = true;
  }
  g.box = {(W - w) / 2, (H - h) / 2, w, h};
  const int bottom = g.box.Y + h - 1;
  const int btnY = bottom - 2;
  const int end = buttons.empty() ? bottom : btnY;  // the first row the lines and body cannot use
  const int promptRows = hasField() && !promptText().empty() ? 1 : 0;
  const int bodyRows = hasField() ? promptRows + 1 + (listRows() > 0 ? 2 : 0) : 0;
  // avail is the number of rows left for the lines after the prompt, the field and, with a list,
  // the two rows before it are reserved.
  const int avail = end - (g.box.Y + 1) - bodyRows;
  const int textW = w - 3;

  g.linesY = g.box.Y + 1;
  int y = g.linesY;
  // All lines are shown when there is also room for the blank row after them. A dialog with no
  // lines fits whenever avail is not negative.
  if (static_cast<int>(lines.size()) + 1 <= avail || (lines.empty() && avail >= 0)) {
    for (const auto& l : lines) g.lines.push_back(term::Truncate(l, textW, "…"));
    y += static_cast<int>(lines.size()) + (lines.empty() ? 0 : 1);
  } else if (avail >= 1) {
    // Short of rows: blank lines go first, then the lines that do not fit,
    // the last one shown ending in "…"; nothing is drawn over anything.
    for (const auto& l : lines) {
      if (!l.empty()) g.lines.push_back(l);
    }
    bool cut = static_cast<int>(g.lines.size()) > avail;
    if (cut) g.lines.resize(static_cast<size_t>(avail));
    for (auto& l : g.lines) l = term::Truncate(l, textW, "…");
    // When lines were dropped, "…" is appended to the last kept line and the line is truncated
    // again, so the mark survives even at full width.
    if (cut) g.lines.back() = term::Truncate(g.lines.back() + "…", textW, "…");
    y += static_cast<int>(g.lines.size());
  } else {
    g.compact = true;
  }

  // The compact form is the screen's bottom row: the text, or the field's label, on the left and
  // the buttons at pad 1 on the right.
  if (g.compact) {
    g.lines.clear();
    g.box = {0, H - 1, W, 1};
    int bw = buttons.empty() ? 0 : buttonsWidth(buttons, 1);
    const int nb = static_cast<int>(buttons.size());
    // This form is used only without a field, and only when the letters, one cell plus a gap each,
    // fill at most half the row; for example, 3 buttons need 5 cells.
    if (bw > W - 2 && !hasField() && 2 * nb - 1 <= (W - 2) / 2) {
      // A question still shows its answers, as the letters it takes.
      g.keysOnly = true;
      bw = 2 * nb - 1;
      for (int i = 0; i < nb; i++) g.buttons.push_back({W - 1 - bw + 2 * i, H - 1, 1, 1});
    } else if (bw > W - 2) {
      bw = 0;  // no room even for that: keys still work
    }
    if (bw > 0 && !g.keysOnly) g.buttons = layoutButtons(buttons, W - 1 - bw, H - 1, bw, 1);
    // room is what is left to the left of the buttons, keeping one cell at each screen edge and
    // one before the buttons.
    int room = W - 2 - (bw > 0 ? bw + 1 : 0);
    std::string text;
    for (const auto& l : lines) {
      if (l.empty()) continue;
      if (!text.empty()) text += ' ';
      text += l;
    }
    if (hasField()) {
      std::string label = (promptText().empty() ? title : promptText()) + ": ";
      // The label takes at most room-1 cells, so the field always keeps at least one.
      int lw = std::min(term::StringWidth(label), std::max(room - 1, 0));
      g.lines.push_back(term::Truncate(label, lw, "…"));
      g.field = {1 + lw, H - 1, std::max(room - lw, 0), 1};
    } else {
      g.lines.push_back(term::Truncate(text.empty() ? title : text, std::max(room, 0), "…"));
    }
    g.linesY = H - 1;
    return g;
  }

  if (hasField()) {
    if (promptRows) g.prompt = {g.box.X + 2, y++, w - 4, 1};
    g.field = {g.box.X + 2, y, w - 4, 1};
    if (listRows() > 0) {
      // The list runs from two rows below the field down to the row above the buttons' gap, or to
      // the bottom frame. It is left out when not even one row would remain.
      int last = bottom - (buttons.empty() ? 1 : 3);
      if (last >= y + 2) g.list = {g.box.X + 2, y + 2, w - 4, last - (y + 2) + 1};
    }
  }
  if (!buttons.empty()) g.buttons = layoutButtons(buttons, g.box.X + 1, btnY, w - 2, pad);
  return g;
}

// ---------------------------------------------------------------- drawing

void Dialog::Draw(const Context& ctx, term::Screen& scr) const {
  // The compact form fills its row and shows its single line. The boxed form draws the frame, the
  // lines and the dimmed prompt. While the list has focus, no button is highlighted.
  const Theme& th = ctx.CurrentTheme();
  const Geometry g = geometry(scr.Width(), scr.Height());
  const int limit = g.box.X + g.box.W - 1;
  if (g.compact) {
    scr.Fill(g.box, U' ', th.Dialog);
    if (!g.lines.empty()) scr.SetStringClipped(1, g.linesY, g.lines[0], th.Dialog, g.box.W);
  } else {
    drawFrame(scr, th, g.box, title);
    for (size_t i = 0; i < g.lines.size(); i++) {
      scr.SetStringClipped(g.box.X + 2, g.linesY + static_cast<int>(i), g.lines[i], th.Dialog, limit);
    }
    // Dimmed within the box: on the dialog's background and attributes,
    // which in the terminal's own colours are reverse video.
    if (!g.prompt.Empty()) {
      scr.SetStringClipped(g.prompt.X, g.prompt.Y, promptText(), {th.MenuDim.Fg, th.Dialog.Bg, th.Dialog.Attr}, limit);
    }
  }
  if (const TextField* f = textField(); f && !g.field.Empty()) f->draw(scr, g.field.X, g.field.Y, g.field.W, th.Field);
  drawBody(ctx, scr, g);
  // In keys-only form, each button is drawn as the first character of its label, highlighted when
  // focused.
  if (g.keysOnly) {
    for (size_t i = 0; i < g.buttons.size(); i++) {
      const term::Style& st = static_cast<int>(i) == focus ? th.ButtonFocus : th.Button;
      scr.SetCell(g.buttons[i].X, g.buttons[i].Y, firstRune(buttons[i].Label), st);
    }
    return;
  }
  // Buttons are clipped to the row in compact form, and to the box's right frame otherwise.
  drawButtons(scr, th, buttons, g.buttons, listFocused() ? -1 : focus, g.compact ? g.box.W : limit);
}

void Dialog::drawBody(const Context&, term::Screen&, const Geometry&) const {}

// With no field, or no room to show one, the result is an empty CursorSpot.
std::optional<CursorSpot> Dialog::Cursor(const Context& ctx) const {
  const TextField* f = textField();
  if (!f) return CursorSpot{};
  const term::Rect a = ctx.Area();
  const Geometry g = geometry(a.W, a.H);
  if (g.field.Empty()) return CursorSpot{};
  return CursorSpot{true, f->cursorX(g.field.X), g.field.Y, term::CursorBar};
}

void Dialog::Settle(Context&, int w, int h) {
  const Geometry g = geometry(w, h);
  // The field and the kind's body are told the sizes they will be drawn at, so each can scroll to
  // fit.
  if (TextField* f = textField(); f && !g.field.Empty()) f->settle(g.field.W);
  settleBody(g);
}

// ---------------------------------------------------------------- keys

bool Dialog::Key(Context& ctx, const Event& e) {
  // The kind's kindKey sees each key first and may consume it. Every path returns true, so no key
  // reaches the layers below an open dialog.
  if (kindKey(ctx, e)) return true;
  const int nb = static_cast<int>(buttons.size());
  switch (e.Key) {
    case term::KeyEnter:
      accept(ctx);
      return true;
    case term::KeyTab:
      // A dialog without buttons has nothing to cycle through.
      if (nb > 0) focus = (focus + 1) % nb;
      return true;
    case term::KeyBacktab:
      // Adding nb before the second modulo keeps the index from going negative: from 0 with 3
      // buttons, (-1 % 3 + 3) % 3 = 2.
      if (nb > 0) focus = ((focus - 1) % nb + nb) % nb;
      return true;
    case term::KeyEsc:
      dismiss(ctx);
      return true;
    case term::KeyLeft:
    case term::KeyRight:
      // Left and Right cycle through the buttons only in dialogs without a field.
      if (!hasField()) {
        if (nb > 0) focus = ((focus + (e.Key == term::KeyLeft ? -1 : 1)) % nb + nb) % nb;
        return true;
      }
      break;
    default:
      break;
  }
  // In a dialog without a field, a plain key presses the first button whose label starts with that
  // character, compared case-folded. A button with an empty label never matches.
  if (!hasField() && plainRune(e)) {
    for (int i = 0; i < nb; i++) {
      char32_t c = firstRune(buttons[static_cast<size_t>(i)].Label);
      if (c != 0 && fold(c) == fold(e.Rune)) {
        focus = i;
        accept(ctx);
        return true;
      }
    }
  }
  return true;
}

bool Dialog::kindKey(Context&, const Event&) { return false; }

void Dialog::accept(Context& ctx) { runButton(ctx); }

// The dialog is popped first. A Cancel-role button fires onCancel before its own Run, and a focus
// outside the buttons, as when there are none, only closes the dialog.
void Dialog::runButton(Context& ctx) {
  ctx.Pop(this);
  if (focus < 0 || focus >= static_cast<int>(buttons.size())) return;
  const Button& b = buttons[static_cast<size_t>(focus)];
  if (b.Role == ButtonRole::Cancel && onCancel) onCancel(ctx);
  if (b.Run) b.Run(ctx);
}

// Esc and clicks outside the box end here; onCancel runs after the pop.
void Dialog::dismiss(Context& ctx) {
  ctx.Pop(this);
  if (onCancel) onCancel(ctx);
}

// pasted() lets the kind react as it would to typing. The paste is consumed even when there is no
// field.
bool Dialog::Paste(Context&, std::string_view text) {
  if (TextField* f = textField()) {
    f->insert(text);
    pasted();
  }
  return true;
}

// ---------------------------------------------------------------- mouse

bool Dialog::Mouse(Context& ctx, const Event& e) {
  // Only presses act, and every event is consumed. Wheel events the kind did not take are ignored.
  // A press on a button focuses and accepts it, a press in the field moves its cursor, and a press
  // elsewhere in the box does nothing. A press outside the box closes the dialog only where the
  // kind allows it.
  if (e.Action != term::MousePress) return true;
  const term::Rect a = ctx.Area();
  const Geometry g = geometry(a.W, a.H);
  if (kindMouse(ctx, e, g)) return true;
  if (e.Button == term::WheelUp || e.Button == term::WheelDown) return true;
  // Not shown yet: nothing on screen to hit.
  if (!Shown) return true;
  for (int i = 0; i < static_cast<int>(g.buttons.size()); i++) {
    if (g.buttons[static_cast<size_t>(i)].Contains(e.X, e.Y)) {
      focus = i;
      leaveList();
      accept(ctx);
      return true;
    }
  }
  if (TextField* f = textField(); f && g.field.Contains(e.X, e.Y)) {
    f->clickAt(g.field.X, e.X);
    leaveList();
    return true;
  }
  if (g.box.Contains(e.X, e.Y)) return true;
  if (dismissOnClickOutside()) dismiss(ctx);
  return true;
}

bool Dialog::kindMouse(Context&, const Event&, const Geometry&) { return false; }

// ---------------------------------------------------------------- input

void InputDialog::accept(Context& ctx) {
  // Enter with a Cancel-role button focused runs onCancel. With any other button focused, or none,
  // onAccept receives the field's text.
  ctx.Pop(this);
  bool cancel = focus >= 0 && focus < static_cast<int>(buttons.size()) &&
                buttons[static_cast<size_t>(focus)].Role == ButtonRole::Cancel;
  if (cancel) {
    if (onCancel) onCancel(ctx);
  } else if (onAccept) {
    onAccept(ctx, field.Text());
  }
}

// Enter, Tab, Backtab and Esc fall through to Dialog::Key. Vertical and page keys are swallowed.
// Every other key edits the field, and onChange fires only when the runes actually changed.
bool InputDialog::kindKey(Context& ctx, const Event& e) {
  switch (e.Key) {
    case term::KeyEnter:
    case term::KeyTab:
    case term::KeyBacktab:
    case term::KeyEsc:
      return false;
    case term::KeyUp:
    case term::KeyDown:
    case term::KeyPgUp:
    case term::KeyPgDn:
      return true;
    default:
      break;
  }
  std::u32string before = field.runes;
  field.key(e);
  if (field.runes != before && onChange) onChange(ctx, field.Text());
  return true;
}

// ---------------------------------------------------------------- list

int ListDialog::minWidth() const {
  // The width is at least 64. An item widens it to its label and detail plus 12, but no single
  // item pushes it past 96.
  int w = 64;
  for (const auto& it : list.items) w = std::max(w, std::min(96, term::StringWidth(it.Label) + term::StringWidth(it.Detail) + 12));
  return w;
}

// Even an empty filter result keeps one row, and more than 12 matches scroll within 12 rows.
int ListDialog::listRows() const { return std::clamp(static_cast<int>(list.filtered.size()), 1, 12); }

// onSelect fires only when the selection actually moved.
void ListDialog::moveSel(Context& ctx, int to) {
  if (!list.moveTo(to)) return;
  if (onSelect) {
    if (const ListItem* it = list.selected()) onSelect(ctx, *it);
  }
}

// Picks the selected item when the list has focus or the dialog has no buttons; otherwise the
// focused button runs.
void ListDialog::accept(Context& ctx) {
  if (focusList || buttons.empty()) {
    ctx.Pop(this);
    if (const ListItem* it = list.selected(); it && onPick) onPick(ctx, *it);
    return;
  }
  runButton(ctx);
}

bool ListDialog::kindKey(Context& ctx, const Event& e) {
  const int nb = static_cast<int>(buttons.size());
  switch (e.Key) {
    case term::KeyEnter:
    case term::KeyEsc:
      return false;
    case term::KeyTab:
      // With no buttons, Tab on the list picks the selected item. Otherwise Tab and Backtab move
      // focus off the list, to the buttons.
      if (nb == 0 && focusList) {
        accept(ctx);
        return true;
      }
      focusList = false;
      return false;
    case term::KeyBacktab:
      focusList = false;
      return false;
    case term::KeyUp:
    case term::KeyDown:
      focusList = true;
      moveSel(ctx, list.sel + (e.Key == term::KeyUp ? -1 : 1));
      return true;
    case term::KeyPgUp:
    case term::KeyPgDn: {
      const term::Rect a = ctx.Area();
      // A page is the list's visible height, and at least 1.
      int page = std::max(1, geometry(a.W, a.H).list.H);
      moveSel(ctx, list.sel + (e.Key == term::KeyPgUp ? -page : page));
      return true;
    }
    default:
      break;
  }
  std::u32string before = field.runes;
  field.key(e);
  // A text change refilters, returns focus to the list and reports the new selection. onChange
  // runs last, so it sees the refiltered list; the code-block picker relies on this to add its
  // custom item.
  if (field.runes != before) {
    focusList = true;
    refilter();
    if (const ListItem* it = list.selected(); it && onSelect) onSelect(ctx, *it);
    if (onChange) onChange(ctx, field.Text());
  }
  return true;
}

bool ListDialog::kindMouse(Context& ctx, const Event& e, const Geometry& g) {
  // The wheel moves the selection even when the pointer is outside the list. A click on a list row
  // picks that row at once.
  if (e.Button == term::WheelUp || e.Button == term::WheelDown) {
    moveSel(ctx, list.sel + (e.Button == term::WheelUp ? -1 : 1));
    return true;
  }
  if (!Shown || g.list.Empty() || !g.list.Contains(e.X, e.Y)) return false;
  if (int pos = list.hit(g.list, e.Y); pos >= 0) {
    list.sel = pos;
    focusList = true;
    accept(ctx);
  }
  return true;
}

// Lets the list scroll so that its selection stays within the rows it is drawn in.
void ListDialog::settleBody(const Geometry& g) {
  if (!g.list.Empty()) list.settle(g.list.H);
}

void ListDialog::drawBody(const Context& ctx, term::Screen& scr, const Geometry& g) const {
  if (!g.list.Empty()) list.draw(scr, ctx.CurrentTheme(), g.list);
}

}  // namespace kiv::ui
