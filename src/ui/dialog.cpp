#include "ui/dialog.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>
#include <utf8proc.h>

#include "term/utf8.h"
#include "term/width.h"
#include "ui/app.h"

namespace kiv::ui {

using term::Event;

namespace {

std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t r : s) term::AppendRune(out, r);
  return out;
}

std::u32string runesOf(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) out.push_back(term::DecodeRune(s, i));
  return out;
}

std::string lower(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    char32_t r = term::DecodeRune(s, i);
    term::AppendRune(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r))));
  }
  return out;
}

std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

bool plainRune(const Event& e) { return e.Key == term::KeyRune && (e.Mod & (term::ModAlt | term::ModCtrl)) == 0; }

}  // namespace

// ---------------------------------------------------------------- TextField

std::string TextField::Text() const { return utf8(runes); }

void TextField::set(std::string_view text) {
  runes = runesOf(text);
  cur = static_cast<int>(runes.size());
  scroll = 0;
}

void TextField::insert(std::string_view text) {
  std::u32string add;
  for (char32_t r : runesOf(text)) {
    if (r == U'\r') continue;
    add.push_back(r == U'\n' ? U' ' : r);
  }
  runes.insert(static_cast<size_t>(cur), add);
  cur += static_cast<int>(add.size());
}

int TextField::wordLeft() const {
  int i = cur;
  while (i > 0 && runes[static_cast<size_t>(i - 1)] == U' ') i--;
  while (i > 0 && runes[static_cast<size_t>(i - 1)] != U' ') i--;
  return i;
}

int TextField::wordRight() const {
  int n = static_cast<int>(runes.size()), i = cur;
  while (i < n && runes[static_cast<size_t>(i)] != U' ') i++;
  while (i < n && runes[static_cast<size_t>(i)] == U' ') i++;
  return i;
}

bool TextField::key(const Event& e) {
  const bool ctrl = e.Mod & term::ModCtrl, alt = e.Mod & term::ModAlt;
  const int n = static_cast<int>(runes.size());
  auto erase = [&](int from, int to) {
    runes.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    cur = from;
  };
  switch (e.Key) {
    case term::KeyRune:
      if (ctrl || alt) return false;
      runes.insert(runes.begin() + cur, e.Rune);
      cur++;
      return true;
    case term::KeyBackspace:
      if (ctrl || alt) {
        erase(wordLeft(), cur);
      } else if (cur > 0) {
        erase(cur - 1, cur);
      }
      return true;
    case term::KeyCtrlW:
      erase(wordLeft(), cur);
      return true;
    case term::KeyDelete:
      if (cur < n) runes.erase(static_cast<size_t>(cur), 1);
      return true;
    case term::KeyLeft:
      cur = ctrl ? wordLeft() : std::max(0, cur - 1);
      return true;
    case term::KeyRight:
      cur = ctrl ? wordRight() : std::min(n, cur + 1);
      return true;
    case term::KeyHome:
    case term::KeyCtrlA:
      cur = 0;
      return true;
    case term::KeyEnd:
    case term::KeyCtrlE:
      cur = n;
      return true;
    case term::KeyCtrlK:
      runes.erase(static_cast<size_t>(cur));
      return true;
    case term::KeyCtrlU:
      erase(0, cur);
      return true;
    default:
      return false;
  }
}

int TextField::widthBefore(int n) const {
  int w = 0;
  for (int i = 0; i < n && i < static_cast<int>(runes.size()); i++) w += term::RuneWidth(runes[static_cast<size_t>(i)]);
  return w;
}

void TextField::draw(term::Screen& scr, int x, int y, int w, const term::Style& style) {
  drawX = x;
  drawY = y;
  drawW = w;
  if (w < 1) return;
  scr.Fill({x, y, w, 1}, U' ', style);
  int before = widthBefore(cur);
  if (before - scroll >= w) scroll = before - w + 1;
  if (before < scroll) scroll = before;
  scroll = std::max(scroll, 0);
  int col = 0;
  for (char32_t r : runes) {
    int rw = term::RuneWidth(r);
    if (col + rw > scroll) {
      int at = col - scroll;
      if (at >= w) break;
      if (at >= 0 && at + std::max(rw, 1) <= w) scr.SetCell(x + at, y, r, style);
    }
    col += rw;
  }
}

std::pair<int, int> TextField::cursor() const { return {drawX + widthBefore(cur) - scroll, drawY}; }

void TextField::clickAt(int x) {
  int target = x - drawX + scroll, col = 0;
  for (int i = 0; i < static_cast<int>(runes.size()); i++) {
    col += term::RuneWidth(runes[static_cast<size_t>(i)]);
    if (col > target) {
      cur = i;
      return;
    }
  }
  cur = static_cast<int>(runes.size());
}

// ---------------------------------------------------------------- Dialog

bool fuzzyMatch(std::string_view text, std::string_view query) {
  if (query.empty() || text.find(query) != std::string_view::npos) return true;
  std::u32string t = runesOf(text), q = runesOf(query);
  size_t i = 0;
  for (char32_t r : q) {
    if (r == U' ') continue;
    while (i < t.size() && t[i] != r) i++;
    if (i == t.size()) return false;
    i++;
  }
  return true;
}

void Dialog::refilter() {
  std::string q = lower(trim(field.Text()));
  filtered.clear();
  for (int i = 0; i < static_cast<int>(items.size()); i++) {
    const dlgItem& it = items[static_cast<size_t>(i)];
    if (q.empty() || fuzzyMatch(lower(fmt::format("{} {} {}", it.Label, it.Detail, it.Value)), q)) filtered.push_back(i);
  }
  sel = filtered.empty() ? 0 : std::clamp(sel, 0, static_cast<int>(filtered.size()) - 1);
  top = 0;
}

const dlgItem* Dialog::selected() const {
  if (sel < 0 || sel >= static_cast<int>(filtered.size())) return nullptr;
  return &items[static_cast<size_t>(filtered[static_cast<size_t>(sel)])];
}

void Dialog::notifySelect(App& app) {
  if (kind != dlgList || !onSelect) return;
  if (const dlgItem* it = selected()) onSelect(app, *it);
}

std::pair<int, int> Dialog::size(int W, int H) const {
  int w = 44;
  for (const auto& l : lines) w = std::max(w, term::StringWidth(l) + 6);
  w = std::max(w, term::StringWidth(title) + 8);
  if (kind == dlgInput) w = std::max(w, 60);
  if (kind == dlgList) {
    w = std::max(w, 64);
    for (const auto& it : items) w = std::max(w, std::min(96, term::StringWidth(it.Label) + term::StringWidth(it.Detail) + 12));
  }
  int h = lines.empty() ? 2 : static_cast<int>(lines.size()) + 3;
  if (kind == dlgInput) h += 3;
  if (kind == dlgList) h += std::clamp(static_cast<int>(filtered.size()), 1, 12) + 3;
  if (!buttons.empty()) h += 2;
  return {std::min(w, W - 4), std::min(h, H - 2)};
}

void Dialog::draw(term::Screen& scr, const Theme& th) {
  const int W = scr.Width(), H = scr.Height();
  auto [w, h] = size(W, H);
  w = std::max(std::min(w, W - 2), 8);
  h = std::max(std::min(h, H - 2), 3);
  rect = {(W - w) / 2, (H - h) / 2, w, h};
  drawFrame(scr, th, rect, title);
  const int bottom = rect.Y + rect.H - 1;  // the bottom border
  int y = rect.Y + 1;
  for (const auto& l : lines) {
    if (y >= bottom) break;
    scr.SetStringClipped(rect.X + 2, y, l, th.Dialog, rect.X + rect.W - 1);
    y++;
  }
  if (!lines.empty()) y++;
  if (kind == dlgInput || kind == dlgList) {
    if (!prompt.empty() && y < bottom) {
      scr.SetStringClipped(rect.X + 2, y, prompt, th.MenuDim, rect.X + rect.W - 1);
      y++;
    }
    if (y < bottom) field.draw(scr, rect.X + 2, y, rect.W - 4, th.Field);
    if (kind == dlgList) {
      // The last row of the list itself: directly above the bottom border,
      // or directly above the row of buttons.
      int last = bottom - (buttons.empty() ? 1 : 3);
      drawList(scr, th, rect.X + 2, y + 2, rect.W - 4, last);
    }
  }
  btnRects.clear();
  if (!buttons.empty()) drawButtons(scr, th, rect);
}

void Dialog::drawList(term::Screen& scr, const Theme& th, int x, int y, int w, int last) {
  int rows = std::max(1, last - y + 1);
  listRect = {x, y, w, rows};
  if (sel < top) top = sel;
  if (sel >= top + rows) top = sel - rows + 1;
  top = std::max(top, 0);
  if (filtered.empty()) {
    scr.SetStringClipped(x + 1, y, "No matches", th.MenuDim, x + w);
    return;
  }
  for (int r = 0; r < rows; r++) {
    int pos = top + r;
    if (pos >= static_cast<int>(filtered.size())) break;
    const dlgItem& it = items[static_cast<size_t>(filtered[static_cast<size_t>(pos)])];
    bool isSel = pos == sel;
    const term::Style& rowStyle = isSel ? th.MenuSel : th.Dialog;
    scr.Fill({x, y + r, w, 1}, U' ', rowStyle);
    int dw = term::StringWidth(it.Detail);
    int detailX = x + w - 1 - dw;
    int labelLimit = it.Detail.empty() ? x + w - 1 : detailX - 2;
    std::string label = std::string(static_cast<size_t>(it.Indent) * 2, ' ') + it.Label;
    scr.SetStringClipped(x + 1, y + r, label, rowStyle, std::max(labelLimit, x + 1));
    if (!it.Detail.empty() && detailX > x + 1) scr.SetStringClipped(detailX, y + r, it.Detail, isSel ? th.MenuSel : th.MenuDim, x + w);
  }
  if (static_cast<int>(filtered.size()) > rows) {
    std::string ind = fmt::format(" {}/{} ", sel + 1, filtered.size());
    int iw = term::StringWidth(ind);
    scr.SetStringClipped(x + w - iw, y + rows - 1, ind, th.MenuDim, x + w);
  }
}

void Dialog::drawButtons(term::Screen& scr, const Theme& th, const term::Rect& box) {
  int total = -1;
  for (const auto& b : buttons) total += term::StringWidth(b.label) + 4 + 1;
  int x = std::max(box.X + 1, box.X + (box.W - total) / 2);
  int y = box.Y + box.H - 3;
  btnRects.clear();
  for (int i = 0; i < static_cast<int>(buttons.size()); i++) {
    const auto& b = buttons[static_cast<size_t>(i)];
    int bw = term::StringWidth(b.label) + 4;
    const term::Style& st = (i == btn && !focusList) ? th.ButtonFocus : th.Button;
    int limit = box.X + box.W - 1;
    if (x < limit) {
      scr.Fill({x, y, std::min(bw, limit - x), 1}, U' ', st);
      scr.SetStringClipped(x + 2, y, b.label, st, limit);
    }
    btnRects.push_back({x, y, bw, 1});
    x += bw + 1;
  }
}

Dialog::cursorPos Dialog::cursor() const {
  if (kind != dlgInput && kind != dlgList) return {};
  auto [x, y] = field.cursor();
  return {x, y, field.drawW > 0};
}

void Dialog::moveSel(App& app, int to) {
  if (filtered.empty()) return;
  int n = std::clamp(to, 0, static_cast<int>(filtered.size()) - 1);
  if (n == sel) return;
  sel = n;
  notifySelect(app);
}

bool Dialog::key(App& app, const Event& e) {
  const int nb = static_cast<int>(buttons.size());
  const bool list = kind == dlgList, hasField = kind == dlgInput || kind == dlgList;
  switch (e.Key) {
    case term::KeyEnter:
      accept(app);
      return true;
    case term::KeyTab:
      if (list && nb == 0 && focusList) {
        accept(app);
        return true;
      }
      // A dialog without buttons has nothing to cycle through.
      if (nb > 0) btn = (btn + 1) % nb;
      focusList = false;
      return true;
    case term::KeyBacktab:
      if (nb > 0) btn = ((btn - 1) % nb + nb) % nb;
      focusList = false;
      return true;
    case term::KeyEsc:
      dismiss(app);
      return true;
    case term::KeyUp:
    case term::KeyDown:
      if (list) {
        focusList = true;
        moveSel(app, sel + (e.Key == term::KeyUp ? -1 : 1));
      }
      return true;
    case term::KeyPgUp:
    case term::KeyPgDn:
      if (list) {
        int page = std::max(1, listRect.H);
        moveSel(app, sel + (e.Key == term::KeyPgUp ? -page : page));
      }
      return true;
    case term::KeyLeft:
    case term::KeyRight:
      if (!hasField) {
        if (nb > 0) btn = ((btn + (e.Key == term::KeyLeft ? -1 : 1)) % nb + nb) % nb;
        return true;
      }
      break;
    default:
      break;
  }
  if (!hasField) {
    if (plainRune(e)) {
      auto fold = [](char32_t r) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r))); };
      for (int i = 0; i < nb; i++) {
        std::u32string l = runesOf(buttons[static_cast<size_t>(i)].label);
        if (!l.empty() && fold(l[0]) == fold(e.Rune)) {
          btn = i;
          focusList = false;
          accept(app);
          return true;
        }
      }
    }
    return true;
  }
  std::u32string before = field.runes;
  field.key(e);
  if (field.runes != before) {
    if (list) {
      focusList = true;
      refilter();
      notifySelect(app);
    }
    if (onChange) onChange(app, field.Text());
  }
  return true;
}

void Dialog::accept(App& app) {
  // Keep this dialog alive while its callbacks run: they may open another.
  std::unique_ptr<Dialog> self;
  if (app.dialog.get() == this) self = std::move(app.dialog);
  if (kind == dlgList && (focusList || buttons.empty())) {
    if (const dlgItem* it = selected(); it && onPick) onPick(app, *it);
    return;
  }
  if (!buttons.empty() && btn >= 0 && btn < static_cast<int>(buttons.size())) {
    const dlgButton& b = buttons[static_cast<size_t>(btn)];
    if (kind == dlgInput && b.label == "Cancel") {
      if (onCancel) onCancel(app);
    } else if (kind == dlgInput) {
      if (onAccept) onAccept(app, field.Text());
    } else if (b.action) {
      b.action(app);
    }
    return;
  }
  if (buttons.empty() && kind == dlgInput && onAccept) onAccept(app, field.Text());
}

void Dialog::dismiss(App& app) {
  std::unique_ptr<Dialog> self;
  if (app.dialog.get() == this) self = std::move(app.dialog);
  if (onCancel) onCancel(app);
}

void Dialog::paste(std::string_view text) {
  if (kind != dlgInput && kind != dlgList) return;
  field.insert(text);
  if (kind == dlgList) refilter();
}

bool Dialog::mouse(App& app, const Event& e) {
  if (e.Action != term::MousePress) return true;
  if (e.Button == term::WheelUp || e.Button == term::WheelDown) {
    if (kind == dlgList) moveSel(app, sel + (e.Button == term::WheelUp ? -1 : 1));
    return true;
  }
  // Not drawn yet: nothing on screen to hit.
  if (rect.Empty()) return true;
  for (int i = 0; i < static_cast<int>(btnRects.size()); i++) {
    if (btnRects[static_cast<size_t>(i)].Contains(e.X, e.Y)) {
      btn = i;
      focusList = false;
      accept(app);
      return true;
    }
  }
  if (kind == dlgList && listRect.Contains(e.X, e.Y)) {
    int pos = top + (e.Y - listRect.Y);
    if (pos < static_cast<int>(filtered.size())) {
      sel = pos;
      focusList = true;
      accept(app);
    }
    return true;
  }
  if ((kind == dlgInput || kind == dlgList) && e.Y == field.drawY && e.X >= field.drawX && e.X < field.drawX + field.drawW) {
    field.clickAt(e.X);
    focusList = false;
    return true;
  }
  if (rect.Contains(e.X, e.Y)) return true;
  if (kind != dlgConfirm) dismiss(app);
  return true;
}

// ---------------------------------------------------------------- Overlay

std::unique_ptr<Overlay> newOverlay(std::string title, std::vector<olLine> lines) {
  auto o = std::make_unique<Overlay>();
  o->title = std::move(title);
  o->lines = std::move(lines);
  int widest = 0;
  for (const auto& l : o->lines) {
    if (l.kind == olKey) widest = std::max(widest, term::StringWidth(l.a));
  }
  o->keyWidth = std::min(widest + 2, 30);
  o->footer = "↑↓ PgUp PgDn Home End scroll  ·  Esc or Enter closes";
  return o;
}

void Overlay::draw(term::Screen& scr, const Theme& th) {
  const int W = scr.Width(), H = scr.Height();
  int w = std::min(W - 6, 96);
  int h = H - 4 < 6 ? H : H - 4;
  w = std::max(w, 1);
  h = std::max(h, 1);
  rect = {(W - w) / 2, (H - h) / 2, w, h};
  drawFrame(scr, th, rect, title);
  const int n = static_cast<int>(lines.size());
  const int lastTop = std::max(0, n - h + 4);
  top = std::clamp(top, 0, lastTop);
  const int x = rect.X + 3, limit = rect.X + rect.W - 3;
  for (int i = 0; i < h - 4; i++) {
    int li = top + i;
    if (li >= n) break;
    const olLine& l = lines[static_cast<size_t>(li)];
    int y = rect.Y + 2 + i;
    switch (l.kind) {
      case olBlank:
        break;
      case olHeading:
        scr.SetStringClipped(x, y, l.a, th.DialogTitle, limit);
        break;
      case olAccent:
        scr.SetStringClipped(x, y, l.a, {th.MenuHot.Fg, th.Dialog.Bg, th.Dialog.Attr}, limit);
        break;
      case olText:
        scr.SetStringClipped(x, y, l.a, th.Dialog, limit);
        break;
      case olDim:
        scr.SetStringClipped(x, y, l.a, th.MenuDim, limit);
        break;
      case olKey: {
        term::Style ks{th.MenuHot.Fg, th.Dialog.Bg, static_cast<term::Attr>(th.Dialog.Attr | term::AttrBold)};
        int keyEnd = std::min(limit, rect.X + keyWidth + 3);
        scr.SetStringClipped(x, y, l.a, ks, keyEnd);
        scr.SetStringClipped(rect.X + keyWidth + 3, y, l.b, th.Dialog, limit);
        break;
      }
      case olRule:
        scr.Fill({x, y, std::max(0, limit - x), 1}, U'─', th.DialogBorder);
        break;
    }
  }
  if (n > h - 4 && lastTop > 0) {
    std::string pct = fmt::format(" {}% ", top * 100 / lastTop);
    int pw = term::StringWidth(pct);
    scr.SetStringClipped(rect.X + rect.W - 2 - pw, rect.Y, pct, th.MenuDim, rect.X + rect.W - 1);
  }
  std::string f = fmt::format(" {} ", footer);
  int fx = std::max(rect.X + 1, rect.X + (rect.W - term::StringWidth(f)) / 2);
  scr.SetStringClipped(fx, rect.Y + rect.H - 1, f, th.MenuDim, rect.X + rect.W - 1);
}

bool Overlay::key(App& app, const Event& e) {
  int page = rect.H < 6 ? 1 : rect.H - 5;
  auto close = [&] { app.overlay.reset(); };
  bool plain = plainRune(e);
  if (e.Key == term::KeyUp || (plain && e.Rune == U'k')) {
    top = std::max(0, top - 1);
  } else if (e.Key == term::KeyDown || (plain && e.Rune == U'j')) {
    top++;
  } else if (e.Key == term::KeyPgUp) {
    top = std::max(0, top - page);
  } else if (e.Key == term::KeyPgDn || (plain && e.Rune == U' ')) {
    top += page;
  } else if (e.Key == term::KeyHome || (plain && e.Rune == U'g')) {
    top = 0;
  } else if (e.Key == term::KeyEnd || (plain && e.Rune == U'G')) {
    top = static_cast<int>(lines.size());
  } else if (e.Key == term::KeyEnter || e.Key == term::KeyEsc || e.Key == term::KeyF1 || e.Key == term::KeyF2 ||
             (plain && (e.Rune == U'q' || e.Rune == U'Q'))) {
    close();  // destroys this overlay
  }
  return true;
}

bool Overlay::mouse(App& app, const Event& e) {
  if (e.Action != term::MousePress) return true;
  if (e.Button == term::WheelUp) {
    top = std::max(0, top - 3);
  } else if (e.Button == term::WheelDown) {
    top += 3;
  } else if (e.Button == term::ButtonLeft && !rect.Empty() && !rect.Contains(e.X, e.Y)) {
    app.overlay.reset();
  }
  return true;
}

// ---------------------------------------------------------------- shared drawing

void drawFrame(term::Screen& scr, const Theme& th, const term::Rect& r, std::string_view title) {
  scr.Fill(r, U' ', th.Dialog);
  if (r.W > 1 && r.H > 1) scr.DrawBox(r, th.DialogBorder);
  scr.DrawShadow(r);
  if (title.empty()) return;
  std::string t = fmt::format(" {} ", title);
  int x = std::max(r.X + 1, r.X + (r.W - term::StringWidth(t)) / 2);
  scr.SetStringClipped(x, r.Y, t, th.DialogTitle, r.X + r.W - 1);
}

std::vector<std::string> fitLines(std::string_view text, int width) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      out.emplace_back();
    } else {
      std::string cur;
      int curW = 0;
      size_t i = 0;
      bool any = false;
      while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') j++;
        if (j == i) break;
        std::string_view word = line.substr(i, j - i);
        int ww = term::StringWidth(word);
        if (!any) {
          cur = word;
          curW = ww;
          any = true;
        } else if (curW + 1 + ww <= width) {
          cur += ' ';
          cur += word;
          curW += 1 + ww;
        } else {
          out.push_back(cur);
          cur = word;
          curW = ww;
        }
        i = j;
      }
      if (any) out.push_back(cur);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace kiv::ui
