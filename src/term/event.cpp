/*
 * Maps control characters to Key values and renders an Event as a short text. Describe switches on
 * Kind and uses keyName, mods and buttonName for the parts of key and mouse events. keyName finds
 * the letter of a control key by searching back through ControlKey, so the two functions share one
 * mapping.
 */
#include "term/event.h"

#include <fmt/format.h>

#include "sys/quote.h"
#include "term/utf8.h"

namespace kiv::term {

std::optional<term::Key> ControlKey(char32_t c) {
  if (c == 0) return KeyCtrlSpace;
  // Example: 3 gives KeyCtrlC. 8, 9, 10, 13 and 27 fall through to nullopt.
  if (c >= 1 && c <= 7) return static_cast<term::Key>(KeyCtrlA + (c - 1));
  if (c == 11) return KeyCtrlK;
  if (c == 12) return KeyCtrlL;
  // 14 to 26 map to KeyCtrlN through KeyCtrlZ, which are consecutive in the enum.
  if (c >= 14 && c <= 26) return static_cast<term::Key>(KeyCtrlN + (c - 14));
  // 28 to 31 give Backslash, RightBracket, Caret and Underscore, in enum order.
  if (c >= 28 && c <= 31) return static_cast<term::Key>(KeyCtrlBackslash + (c - 28));
  return std::nullopt;
}

namespace {

std::string keyName(term::Key k) {
  static const char* const names[] = {"rune", "enter", "tab", "backtab", "backspace", "delete", "insert",
                                      "esc",  "up",    "down", "left",   "right",     "home",   "end",
                                      "pgup", "pgdn"};
  // names is indexed by the enum value, from 0 for KeyRune to 15 for KeyPgDn.
  if (k >= KeyRune && k <= KeyPgDn) return names[k];
  // Example: KeyF5 (20) gives "f5".
  if (k >= KeyF1 && k <= KeyF12) return fmt::format("f{}", k - KeyF1 + 1);
  switch (k) {
    case KeyCtrlSpace: return "^Space";
    case KeyCtrlBackslash: return "^\\";
    case KeyCtrlRightBracket: return "^]";
    case KeyCtrlCaret: return "^^";
    case KeyCtrlUnderscore: return "^_";
    default: break;
  }
  if (k >= KeyCtrlA && k <= KeyCtrlZ) {
    // KeyCtrlA..G, K, L, N..Z follow the letters with gaps at H-J and M.
    for (char c = 1; c <= 26; c++) {
      // Example: KeyCtrlK matches c = 11 and gives "^K".
      if (ControlKey(static_cast<char32_t>(c)) == k) return fmt::format("^{}", static_cast<char>('A' + c - 1));
    }
  }
  return fmt::format("key{}", static_cast<int>(k));
}

std::string mods(term::Mod m) {
  std::string s;
  // The prefixes always come in the order ctrl, alt, shift.
  if (m & ModCtrl) s += "ctrl+";
  if (m & ModAlt) s += "alt+";
  if (m & ModShift) s += "shift+";
  return s;
}

const char* buttonName(MouseButton b) {
  static const char* const names[] = {"none", "left", "middle", "right", "wheelup", "wheeldown", "wheelleft",
                                      "wheelright"};
  // A value outside the enum gives "?".
  return b >= ButtonNone && b <= WheelRight ? names[b] : "?";
}

}  // namespace

std::string Describe(const Event& e) {
  switch (e.Kind) {
    case EventKey:
      if (e.Key == KeyRune) {
        std::string r;
        AppendRune(r, e.Rune);
        return fmt::format("rune {}'{}'", mods(e.Mod), r);
      }
      return fmt::format("key {}{}", mods(e.Mod), keyName(e.Key));
    case EventMouse: {
      static const char* const actions[] = {"press", "release", "motion"};
      // actions is indexed by MouseAction, 0 to 2.
      return fmt::format("mouse {} {}{} {},{}", actions[e.Action], mods(e.Mod), buttonName(e.Button), e.X, e.Y);
    }
    case EventResize: return fmt::format("resize {}x{}", e.Cols, e.Rows);
    case EventPaste: return fmt::format("paste {}", sys::Quote(e.Text));
    case EventFocus: return e.Focused ? "focus in" : "focus out";
    // An error event with no Err prints just "error ".
    case EventError: return fmt::format("error {}", e.Err ? e.Err->Message() : "");
    case EventQuit: return fmt::format("quit {}", e.Signal);
    case EventWake: return "wake";
  }
  // Reached only for a Kind outside the enum.
  return "?";
}

}  // namespace kiv::term
