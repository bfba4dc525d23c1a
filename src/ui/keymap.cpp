/*
 * Turns key events into the lower-case key strings the action table binds, and turns those strings
 * into the capitalised text shown to people. keyID names control keys by their letter, named keys
 * through keyName, F1 to F12 as "f1" to "f12", and Ctrl or Alt runes by their lower-cased
 * character. It then adds modifier prefixes in the fixed order ctrl, alt, shift. DisplayKey splits
 * a key string on "+" and capitalises each part.
 */
#include "ui/keymap.h"

#include <utf8proc.h>

#include "term/utf8.h"

namespace kiv::ui {

namespace {

const char* keyName(term::Key k) {
  switch (k) {
    case term::KeyEnter: return "enter";
    case term::KeyTab: return "tab";
    case term::KeyBackspace: return "backspace";
    case term::KeyDelete: return "delete";
    case term::KeyInsert: return "insert";
    case term::KeyUp: return "up";
    case term::KeyDown: return "down";
    case term::KeyLeft: return "left";
    case term::KeyRight: return "right";
    case term::KeyHome: return "home";
    case term::KeyEnd: return "end";
    case term::KeyPgUp: return "pgup";
    case term::KeyPgDn: return "pgdn";
    default: return nullptr;
  }
}

// The letter or sign of a control key; "" for the caret, which has none.
std::string ctrlName(term::Key k) {
  // Only these ranges and keys get a name; any other code in the Ctrl range gives "", and keyID
  // then returns nothing.
  if (k >= term::KeyCtrlA && k <= term::KeyCtrlG) return std::string(1, static_cast<char>('a' + (k - term::KeyCtrlA)));
  if (k == term::KeyCtrlK) return "k";
  if (k == term::KeyCtrlL) return "l";
  if (k >= term::KeyCtrlN && k <= term::KeyCtrlZ) return std::string(1, static_cast<char>('n' + (k - term::KeyCtrlN)));
  if (k == term::KeyCtrlBackslash) return "\\";
  if (k == term::KeyCtrlRightBracket) return "]";
  if (k == term::KeyCtrlUnderscore) return "_";
  if (k == term::KeyCtrlSpace) return "space";
  return "";
}

// The code point when s holds exactly one.
std::optional<char32_t> single(std::string_view s) {
  size_t i = 0;
  // DecodeRune advances i past one rune; the string holds exactly one only if i then equals its
  // length. The empty case is rejected after decoding.
  char32_t r = term::DecodeRune(s, i);
  if (s.empty() || i != s.size()) return std::nullopt;
  return r;
}

// ASCII only; every other byte is returned unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<std::string> keyID(const term::Event& e) {
  if (e.Kind != term::EventKey) return std::nullopt;
  const bool ctrl = e.Mod & term::ModCtrl, alt = e.Mod & term::ModAlt, shift = e.Mod & term::ModShift;
  // Back-tab and Esc return bare strings before any prefix is built, so modifier bits on them are
  // dropped.
  if (e.Key == term::KeyBacktab) return "shift+tab";
  if (e.Key == term::KeyEsc) return "esc";
  std::string name;
  if (e.Key == term::KeyRune) {
    // Plain characters are typing, not commands.
    if (!ctrl && !alt) return std::nullopt;
    // Runes are lower-cased, and no "shift+" is added for them (see the check below). Alt+Shift+A
    // therefore gives "alt+a".
    term::AppendRune(name, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(e.Rune))));
  } else if (e.Key >= term::KeyCtrlA && e.Key <= term::KeyCtrlUnderscore) {
    std::string n = ctrlName(e.Key);
    if (n.empty()) return std::nullopt;
    // A control key is already Ctrl, so only Alt is added and Shift is dropped.
    return (alt ? "ctrl+alt+" : "ctrl+") + n;
  } else if (const char* n = keyName(e.Key)) {
    name = n;
  } else if (e.Key >= term::KeyF1 && e.Key <= term::KeyF12) {
    name = "f";
    name += std::to_string(e.Key - term::KeyF1 + 1);
  } else {
    return std::nullopt;
  }
  std::string s;
  if (ctrl) s += "ctrl+";
  if (alt) s += "alt+";
  if (shift && e.Key != term::KeyRune) s += "shift+";
  return s + name;
}

std::string DisplayKey(std::string_view key) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t plus = key.find('+', start);
    std::string part(key.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (part == "ctrl") part = "Ctrl";
    else if (part == "alt") part = "Alt";
    else if (part == "shift") part = "Shift";
    else if (part == "esc") part = "Esc";
    else if (part == "pgup") part = "PgUp";
    else if (part == "pgdn") part = "PgDn";
    else if (part == "up" || part == "down" || part == "left" || part == "right" || part == "home" || part == "end" ||
             part == "tab" || part == "space" || part == "enter" || part == "delete" || part == "insert" ||
             part == "backspace") {
      part[0] = upper(part[0]);
    } else if (part.size() > 1 && part[0] == 'f' && part[1] >= '0' && part[1] <= '9') {
      for (char& c : part) c = upper(c);
    } else if (auto r = single(part)) {
      // One character, also outside ASCII ("alt+ä" shows as Alt+Ä).
      part.clear();
      term::AppendRune(part, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(*r))));
    }
    // start is above 0 for every part after the first, so "+" goes only between parts.
    if (start > 0) out += '+';
    out += part;
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return out;
}

}  // namespace kiv::ui
