// Input events: what the terminal's reader hands the application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sys/result.h"

namespace kiv::term {

enum EventKind : int {
  EventKey = 0,
  EventMouse = 1,
  EventResize = 2,
  EventPaste = 3,
  EventFocus = 4,
  EventError = 5,
  // The process was asked to end (SIGTERM, SIGHUP, SIGINT or SIGQUIT);
  // Signal says which. The application should wind down as for a quit it
  // cannot refuse.
  EventQuit = 6,
  // Posted by another task of the program: work it ran has finished.
  EventWake = 7,
};

// Modifier keys held, a bit set.
using Mod = uint8_t;
inline constexpr Mod ModShift = 1;
inline constexpr Mod ModAlt = 2;
inline constexpr Mod ModCtrl = 4;

// There are no values for Ctrl+H, Ctrl+I, Ctrl+J and Ctrl+M: those arrive as
// Backspace, Tab and Enter, or not at all.
enum Key : int {
  KeyRune = 0,
  KeyEnter = 1,
  KeyTab = 2,
  KeyBacktab = 3,
  KeyBackspace = 4,
  KeyDelete = 5,
  KeyInsert = 6,
  KeyEsc = 7,
  KeyUp = 8,
  KeyDown = 9,
  KeyLeft = 10,
  KeyRight = 11,
  KeyHome = 12,
  KeyEnd = 13,
  KeyPgUp = 14,
  KeyPgDn = 15,
  KeyF1 = 16, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, KeyF9, KeyF10, KeyF11, KeyF12,
  KeyCtrlA = 28, KeyCtrlB, KeyCtrlC, KeyCtrlD, KeyCtrlE, KeyCtrlF, KeyCtrlG,
  KeyCtrlK = 37,
  KeyCtrlL = 38,
  KeyCtrlN = 39, KeyCtrlO, KeyCtrlP, KeyCtrlQ, KeyCtrlR, KeyCtrlS, KeyCtrlT, KeyCtrlU, KeyCtrlV,
  KeyCtrlW, KeyCtrlX, KeyCtrlY, KeyCtrlZ,
  KeyCtrlSpace = 52,
  KeyCtrlBackslash = 53,
  KeyCtrlRightBracket = 54,
  KeyCtrlCaret = 55,
  KeyCtrlUnderscore = 56,
};

enum MouseButton : int {
  ButtonNone = 0,
  ButtonLeft = 1,
  ButtonMiddle = 2,
  ButtonRight = 3,
  WheelUp = 4,
  WheelDown = 5,
  WheelLeft = 6,
  WheelRight = 7,
};

enum MouseAction : int {
  MousePress = 0,
  MouseRelease = 1,
  MouseMotion = 2,  // movement, with or without a button held
};

enum CursorShape : int {
  CursorBlock = 0,
  CursorUnderline = 1,
  CursorBar = 2,
};

struct Event {
  EventKind Kind = EventKey;
  term::Key Key = KeyRune;
  char32_t Rune = 0;
  term::Mod Mod = 0;
  MouseButton Button = ButtonNone;
  MouseAction Action = MousePress;
  int X = 0, Y = 0;
  int Cols = 0, Rows = 0;
  std::string Text;
  bool Focused = false;
  std::optional<sys::Error> Err;
  int Signal = 0;
};

// The control key for a control character (0-31), or nothing for the ones
// that have no key of their own (8, 9, 10, 13, 27).
std::optional<term::Key> ControlKey(char32_t c);

// The event as a short text, e.g. "key ctrl+a", "rune alt+'x'",
// "mouse press left 3,4 shift", "paste \"hi\"". For tests and logs.
std::string Describe(const Event& e);

}  // namespace kiv::term
