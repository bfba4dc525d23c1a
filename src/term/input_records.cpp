// The console record decoder (Windows console input, decoded on any platform).
#include "term/input.h"
#include "term/utf8.h"

namespace kiv::term {

namespace {

// Control-key state bits; any other bit in the state is ignored.
constexpr uint32_t kRightAlt = 0x01, kLeftAlt = 0x02, kRightCtrl = 0x04, kLeftCtrl = 0x08, kShift = 0x10;
// Mouse event flags; a record with none of these bits is a button press or release.
constexpr uint32_t kMouseMoved = 0x1, kMouseWheeled = 0x4, kMouseHWheeled = 0x8;

// Left and right Alt (or Ctrl) both give the same modifier.
Mod modsOf(uint32_t state) {
  Mod m = 0;
  if (state & (kRightAlt | kLeftAlt)) m |= ModAlt;
  if (state & (kRightCtrl | kLeftCtrl)) m |= ModCtrl;
  if (state & kShift) m |= ModShift;
  return m;
}

// Returns nullopt for any unlisted code, so the record's character decides what the key is.
std::optional<term::Key> virtualKey(uint16_t vk) {
  switch (vk) {
    case 8: return KeyBackspace;
    case 9: return KeyTab;
    case 13: return KeyEnter;
    case 27: return KeyEsc;
    case 33: return KeyPgUp;
    case 34: return KeyPgDn;
    case 35: return KeyEnd;
    case 36: return KeyHome;
    case 37: return KeyLeft;
    case 38: return KeyUp;
    case 39: return KeyRight;
    case 40: return KeyDown;
    case 45: return KeyInsert;
    case 46: return KeyDelete;
    default: break;
  }
  // F1 to F12 are the contiguous codes 112 to 123: code 115 gives KeyF1 + 3.
  if (vk >= 112 && vk <= 123) return static_cast<term::Key>(KeyF1 + (vk - 112));
  return std::nullopt;
}

Event runeEvent(char32_t r, Mod m) {
  Event e;
  e.Key = KeyRune;
  e.Rune = r;
  e.Mod = m;
  return e;
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// When several buttons are held, left wins over right and right over middle: state 0x6 gives
// ButtonRight.
MouseButton buttonOf(uint32_t state) {
  if (state & 0x1) return ButtonLeft;
  if (state & 0x2) return ButtonRight;
  if (state & 0x4) return ButtonMiddle;
  return ButtonNone;
}

}  // namespace

// Menu records and unknown types produce no events.
bool RecordDecoder::Decode(const ConsoleRecord& rec, bool mouseOn, std::vector<Event>& out) {
  switch (rec.EventType) {
    case ConsoleRecord::KeyType:
      decodeKey(rec, out);
      return false;
    case ConsoleRecord::MouseType:
      if (mouseOn) decodeMouse(rec, out);
      return false;
    case ConsoleRecord::SizeType:
      return true;
    case ConsoleRecord::FocusType: {
      Event e;
      e.Kind = EventFocus;
      e.Focused = rec.SetFocus;
      out.push_back(std::move(e));
      return false;
    }
    default:
      return false;
  }
}

// A high half with no low half is sent as kReplacement, with the modifiers of the high half's
// record.
void RecordDecoder::flushSurrogate(std::vector<Event>& out) {
  if (highSurrogate_ == 0) return;
  out.push_back(runeEvent(kReplacement, highMod_));
  highSurrogate_ = 0;
}

void RecordDecoder::decodeKey(const ConsoleRecord& rec, std::vector<Event>& out) {
  // Key-up records give nothing, and RepeatCount is not read, so a held key gives one event per
  // record.
  if (!rec.KeyDown) return;
  Mod m = modsOf(rec.ControlKeyState);
  char16_t ch = rec.Char;
  // A character outside the basic plane comes as two records; join them.
  if (highSurrogate_ != 0 && !(isLow(ch) && !virtualKey(rec.VirtualKeyCode))) flushSurrogate(out);
  if (auto k = virtualKey(rec.VirtualKeyCode)) {
    Event e;
    e.Key = *k;
    e.Mod = m;
    // Shift+Tab is reported as Backtab without Shift.
    if (*k == KeyTab && (m & ModShift)) {
      e.Key = KeyBacktab;
      e.Mod = m & ~ModShift;
    }
    out.push_back(std::move(e));
    return;
  }
  if (ch == 0) return;
  // Ctrl without Alt on a control character goes through ControlKey; a character it does not map
  // is dropped.
  if ((m & ModCtrl) && !(m & ModAlt) && ch < 32) {
    if (auto k = ControlKey(ch)) {
      Event e;
      e.Key = *k;
      e.Mod = m & ~ModCtrl;
      out.push_back(std::move(e));
    }
    return;
  }
  // Any other control character, such as one sent with Ctrl+Alt, is dropped.
  if (ch < 32) return;
  // Shift is cleared from text events.
  Mod rm = m & ~ModShift;
  if (isHigh(ch)) {
    highSurrogate_ = ch;
    highMod_ = rm;
    return;
  }
  if (isLow(ch)) {
    if (highSurrogate_ == 0) {
      out.push_back(runeEvent(kReplacement, rm));
      return;
    }
    // High 0xD83D and low 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, carrying the high
    // half's modifiers.
    char32_t r = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (ch - 0xDC00);
    highSurrogate_ = 0;
    out.push_back(runeEvent(r, highMod_));
    return;
  }
  out.push_back(runeEvent(ch, rm));
}

void RecordDecoder::decodeMouse(const ConsoleRecord& rec, std::vector<Event>& out) {
  Event e;
  e.Kind = EventMouse;
  e.Mod = modsOf(rec.ControlKeyState);
  e.X = rec.X;
  e.Y = rec.Y;
  // The high 16 bits hold the signed wheel delta; a positive delta means up or right.
  auto delta = static_cast<int16_t>(rec.ButtonState >> 16);
  uint32_t buttons = rec.ButtonState & 0xFFFF;
  if (rec.EventFlags & kMouseWheeled) {
    e.Button = delta > 0 ? WheelUp : WheelDown;
    e.Action = MousePress;
  } else if (rec.EventFlags & kMouseHWheeled) {
    e.Button = delta > 0 ? WheelRight : WheelLeft;
    e.Action = MousePress;
  } else if (rec.EventFlags & kMouseMoved) {
    e.Button = buttonOf(buttons);
    e.Action = MouseMotion;
    // Kept so that a later release can name the button that was held.
    lastButtons_ = buttons;
  } else if (buttons != 0) {
    e.Button = buttonOf(buttons);
    e.Action = MousePress;
    lastButtons_ = buttons;
  } else {
    e.Button = buttonOf(lastButtons_);
    e.Action = MouseRelease;
    lastButtons_ = 0;
  }
  out.push_back(std::move(e));
}

}  // namespace kiv::term
