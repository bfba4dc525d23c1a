// The byte decoder for xterm-style terminals.
#include <utf8proc.h>

#include <array>

#include "term/input.h"
#include "term/utf8.h"

namespace kiv::term {

namespace {

// Longest control sequence kept while waiting for its end; anything longer is
// not a key and is thrown away.
constexpr size_t kMaxSequence = 64;

const std::string_view kPasteEnd = "\x1b[201~";

Event keyEvent(term::Key k, Mod m) {
  Event e;
  e.Key = k;
  e.Mod = m;
  return e;
}

Event runeEvent(char32_t r, Mod m) {
  Event e;
  e.Key = KeyRune;
  e.Rune = r;
  e.Mod = m;
  return e;
}

// The modifier parameter of CSI and SS3 keys: 1 + (shift 1, alt 2, ctrl 4,
// meta 8). Meta counts as Alt.
Mod modsFromParam(int p) {
  if (p < 2) return 0;
  int bits = p - 1;
  Mod m = 0;
  if (bits & 1) m |= ModShift;
  if (bits & (2 | 8)) m |= ModAlt;
  if (bits & 4) m |= ModCtrl;
  return m;
}

// Numeric parameters of a CSI sequence: up to 8 fields separated by ';', each
// with up to 4 ':'-separated parts; -1 where a part is empty.
struct Params {
  std::array<std::array<int, 4>, 8> v;
  int n = 0;

  explicit Params(std::string_view s) {
    for (auto& f : v) f.fill(-1);
    int field = 0, part = 0;
    n = s.empty() ? 0 : 1;
    for (char c : s) {
      if (c == ';') {
        if (++field >= 8) break;
        part = 0;
        n = field + 1;
      } else if (c == ':') {
        if (part < 3) part++;
      } else if (c >= '0' && c <= '9') {
        int& x = v[static_cast<size_t>(field)][static_cast<size_t>(part)];
        if (x < 0) x = 0;
        if (x < 10000000) x = x * 10 + (c - '0');
      }
    }
  }
  int get(int field, int part = 0, int def = -1) const {
    int x = field < 8 ? v[static_cast<size_t>(field)][static_cast<size_t>(part)] : -1;
    return x < 0 ? def : x;
  }
};

// A control byte (or DEL) as a key. With Alt, a control letter is what the
// console reports for Ctrl+Alt+letter: the letter with both modifiers.
void controlKey(uint8_t b, Mod m, bool eraseIsCtrlH, std::vector<Event>& out) {
  switch (b) {
    case 0x7f: out.push_back(keyEvent(KeyBackspace, m)); return;
    case 0x08: out.push_back(keyEvent(KeyBackspace, eraseIsCtrlH ? m : Mod(m | ModCtrl))); return;
    case 0x09: out.push_back(keyEvent(KeyTab, m)); return;
    case 0x0a:
    case 0x0d: out.push_back(keyEvent(KeyEnter, m)); return;
    case 0x1b: out.push_back(keyEvent(KeyEsc, m)); return;
    default: break;
  }
  if (m & ModAlt) {
    static constexpr char kSymbols[] = " \\]^_";  // 0x00, 0x1c-0x1f
    char32_t r = b == 0 ? U' ' : (b >= 0x1c ? static_cast<char32_t>(kSymbols[b - 0x1c + 1]) : U'a' + (b - 1));
    out.push_back(runeEvent(r, m | ModCtrl));
    return;
  }
  if (auto k = ControlKey(b)) out.push_back(keyEvent(*k, m));
}

// A key reported by its code point with modifiers (CSI code;mods u and
// CSI 27;mods;code ~). shifted is the character Shift made, when reported.
void codeKey(int code, Mod m, int shifted, std::vector<Event>& out) {
  switch (code) {
    case 13: out.push_back(keyEvent(KeyEnter, m)); return;
    case 9:
      if (m & ModShift) out.push_back(keyEvent(KeyBacktab, m & ~ModShift));
      else out.push_back(keyEvent(KeyTab, m));
      return;
    case 27: out.push_back(keyEvent(KeyEsc, m)); return;
    case 8:
    case 127: out.push_back(keyEvent(KeyBackspace, m)); return;
    default: break;
  }
  if (code < 0 || !ValidRune(static_cast<char32_t>(code))) return;
  char32_t r = static_cast<char32_t>(code);
  // Functional keys of the private use area have no meaning here.
  if (r >= 0xE000 && r <= 0xF8FF) return;
  if (r < 0x20) {
    controlKey(static_cast<uint8_t>(r), m, false, out);
    return;
  }
  if ((m & ModCtrl) && !(m & ModAlt)) {
    char32_t base = (r >= 'A' && r <= 'Z') ? r - 'A' + 'a' : r;
    std::optional<term::Key> k;
    if (base >= 'a' && base <= 'z') k = ControlKey(base - 'a' + 1);
    else if (base == ' ' || base == '@') k = KeyCtrlSpace;
    else if (base == '\\') k = KeyCtrlBackslash;
    else if (base == ']') k = KeyCtrlRightBracket;
    else if (base == '^') k = KeyCtrlCaret;
    else if (base == '_') k = KeyCtrlUnderscore;
    if (k) {
      out.push_back(keyEvent(*k, m & ~ModCtrl));
      return;
    }
  }
  if (m & ModShift) {
    if (shifted > 0 && ValidRune(static_cast<char32_t>(shifted))) r = static_cast<char32_t>(shifted);
    else r = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(r)));
  }
  out.push_back(runeEvent(r, m & ~ModShift));
}

// Keys of the form CSI number ~ (xterm, VT220, rxvt, Linux console).
std::optional<term::Key> tildeKey(int n) {
  switch (n) {
    case 1: case 7: return KeyHome;
    case 2: return KeyInsert;
    case 3: return KeyDelete;
    case 4: case 8: return KeyEnd;
    case 5: return KeyPgUp;
    case 6: return KeyPgDn;
    case 11: case 12: case 13: case 14: case 15: return static_cast<term::Key>(KeyF1 + (n - 11));
    case 17: case 18: case 19: case 20: case 21: return static_cast<term::Key>(KeyF6 + (n - 17));
    case 23: case 24: return static_cast<term::Key>(KeyF11 + (n - 23));
    default: return std::nullopt;
  }
}

// rxvt's Shift+F3 ... Shift+F10 (CSI 25~ ... CSI 34~); Shift+F1 and F2 share
// their codes with F11 and F12.
std::optional<term::Key> rxvtShiftedF(int n) {
  switch (n) {
    case 25: case 26: return static_cast<term::Key>(KeyF3 + (n - 25));
    case 28: case 29: return static_cast<term::Key>(KeyF5 + (n - 28));
    case 31: case 32: case 33: case 34: return static_cast<term::Key>(KeyF7 + (n - 31));
    default: return std::nullopt;
  }
}

// Keys named by the final byte of CSI or SS3 sequences.
std::optional<term::Key> letterKey(char c) {
  switch (c) {
    case 'A': return KeyUp;
    case 'B': return KeyDown;
    case 'C': return KeyRight;
    case 'D': return KeyLeft;
    case 'H': return KeyHome;
    case 'F': return KeyEnd;
    case 'P': return KeyF1;
    case 'Q': return KeyF2;
    case 'R': return KeyF3;
    case 'S': return KeyF4;
    default: return std::nullopt;
  }
}

void pushKey(term::Key k, Mod m, std::vector<Event>& out) {
  if (k == KeyTab && (m & ModShift)) {
    out.push_back(keyEvent(KeyBacktab, m & ~ModShift));
    return;
  }
  out.push_back(keyEvent(k, m));
}

// An SGR (1006) mouse report: CSI < b ; x ; y M (press, motion) or m (release).
void sgrMouse(const Params& p, bool release, std::vector<Event>& out) {
  int b = p.get(0), x = p.get(1, 0, 1), y = p.get(2, 0, 1);
  if (b < 0 || (b & 128)) return;  // extra buttons 8-11 are not ours
  Event e;
  e.Kind = EventMouse;
  if (b & 4) e.Mod |= ModShift;
  if (b & 8) e.Mod |= ModAlt;
  if (b & 16) e.Mod |= ModCtrl;
  e.X = x > 0 ? x - 1 : 0;
  e.Y = y > 0 ? y - 1 : 0;
  int base = b & 3;
  static constexpr MouseButton kButtons[] = {ButtonLeft, ButtonMiddle, ButtonRight, ButtonNone};
  static constexpr MouseButton kWheels[] = {WheelUp, WheelDown, WheelLeft, WheelRight};
  if (b & 64) {
    if (release) return;
    e.Button = kWheels[base];
    e.Action = MousePress;
  } else if (b & 32) {
    e.Button = kButtons[base];
    e.Action = MouseMotion;
  } else if (release) {
    e.Button = kButtons[base];
    e.Action = MouseRelease;
  } else {
    if (base == 3) return;
    e.Button = kButtons[base];
    e.Action = MousePress;
  }
  out.push_back(std::move(e));
}

// True when s is the valid start of a UTF-8 sequence that needs more bytes.
bool unfinishedUtf8(std::string_view s) {
  auto lead = static_cast<uint8_t>(s[0]);
  size_t n = static_cast<size_t>(SequenceLength(lead));
  if (n < 2 || s.size() >= n) return false;
  for (size_t k = 1; k < s.size(); k++) {
    auto c = static_cast<uint8_t>(s[k]);
    uint8_t lo = 0x80, hi = 0xBF;
    if (k == 1 && lead == 0xE0) lo = 0xA0;
    if (k == 1 && lead == 0xED) hi = 0x9F;
    if (k == 1 && lead == 0xF0) lo = 0x90;
    if (k == 1 && lead == 0xF4) hi = 0x8F;
    if (c < lo || c > hi) return false;
  }
  return true;
}

// Pasted text as the editor wants it: valid UTF-8 with LF line ends
// (terminals send a pasted newline as CR).
std::string cleanPaste(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\r') {
      out += '\n';
      i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    AppendRune(out, DecodeRune(s, i));
  }
  return out;
}

}  // namespace

void ByteDecoder::Feed(std::string_view bytes, std::vector<Event>& out) {
  pending_.append(bytes);
  size_t pos = 0;
  for (;;) {
    if (inPaste_) {
      pending_.erase(0, pos);
      pos = 0;
      feedPaste(out);
      if (inPaste_) return;
    }
    if (pos >= pending_.size()) break;
    if (skipping_) {
      pos += skipOverlong(std::string_view(pending_).substr(pos));
      continue;
    }
    size_t used = 0;
    std::string_view rest = std::string_view(pending_).substr(pos);
    if (decodeOne(rest, used, out, false) == Step::NeedMore) break;
    pos += used;
  }
  pending_.erase(0, pos);
}

void ByteDecoder::Timeout(std::vector<Event>& out) {
  if (inPaste_) return;
  skipping_ = false;
  size_t pos = 0;
  while (pos < pending_.size() && !inPaste_) {
    size_t used = 0;
    decodeOne(std::string_view(pending_).substr(pos), used, out, true);
    pos += used;
  }
  pending_.erase(0, pos);
  if (inPaste_) feedPaste(out);
}

size_t ByteDecoder::skipOverlong(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3f) i++;
  if (i < s.size()) {
    skipping_ = false;
    if (s[i] >= 0x40 && s[i] <= 0x7e) i++;
  }
  return i;
}

void ByteDecoder::feedPaste(std::vector<Event>& out) {
  size_t end = pending_.find(kPasteEnd);
  if (end == std::string::npos) {
    // Keep a tail that may be the start of the end marker.
    size_t keep = std::min(pending_.size(), kPasteEnd.size() - 1);
    paste_.append(pending_, 0, pending_.size() - keep);
    pending_.erase(0, pending_.size() - keep);
    return;
  }
  paste_.append(pending_, 0, end);
  pending_.erase(0, end + kPasteEnd.size());
  inPaste_ = false;
  Event e;
  e.Kind = EventPaste;
  e.Text = cleanPaste(paste_);
  paste_.clear();
  paste_.shrink_to_fit();
  out.push_back(std::move(e));
}

ByteDecoder::Step ByteDecoder::decodeOne(std::string_view s, size_t& used, std::vector<Event>& out, bool final) {
  auto b = static_cast<uint8_t>(s[0]);
  if (b == 0x1b) return decodeEsc(s, used, out, final);
  if (b < 0x20 || b == 0x7f) {
    controlKey(b, 0, eraseIsCtrlH_, out);
    used = 1;
    return Step::Done;
  }
  if (unfinishedUtf8(s)) {
    if (!final) return Step::NeedMore;
    out.push_back(runeEvent(kReplacement, 0));
    used = s.size();
    return Step::Done;
  }
  size_t i = 0;
  out.push_back(runeEvent(DecodeRune(s, i), 0));
  used = i;
  return Step::Done;
}

ByteDecoder::Step ByteDecoder::decodeEsc(std::string_view s, size_t& used, std::vector<Event>& out, bool final) {
  if (s.size() == 1) {
    if (!final) return Step::NeedMore;
    out.push_back(keyEvent(KeyEsc, 0));
    used = 1;
    return Step::Done;
  }
  auto c = static_cast<uint8_t>(s[1]);
  size_t start = 2;
  Mod extra = 0;
  if (c == 0x1b) {
    // Esc Esc: Alt on a sequence (rxvt sends Alt+Up as Esc Esc [ A) or on Esc.
    if (s.size() == 2 && !final) return Step::NeedMore;
    if (s.size() == 2 || (s[2] != '[' && s[2] != 'O')) {
      out.push_back(keyEvent(KeyEsc, ModAlt));
      used = 2;
      return Step::Done;
    }
    c = static_cast<uint8_t>(s[2]);
    start = 3;
    extra = ModAlt;
  }
  if (c == '[' || c == 'O') {
    Step st = c == '[' ? decodeCSI(s, start, used, extra, out) : decodeSS3(s, start, used, extra, out);
    if (st == Step::Done || !final) return st;
    // Cut off: a bare introducer was Alt with that key, anything longer is
    // dropped.
    if (s.size() == start) out.push_back(runeEvent(c, ModAlt));
    used = s.size();
    return Step::Done;
  }
  if (c < 0x20 || c == 0x7f) {
    controlKey(c, ModAlt, eraseIsCtrlH_, out);
    used = 2;
    return Step::Done;
  }
  std::string_view rest = s.substr(1);
  if (unfinishedUtf8(rest)) {
    if (!final) return Step::NeedMore;
    out.push_back(runeEvent(kReplacement, ModAlt));
    used = s.size();
    return Step::Done;
  }
  size_t i = 0;
  out.push_back(runeEvent(DecodeRune(rest, i), ModAlt));
  used = 1 + i;
  return Step::Done;
}

ByteDecoder::Step ByteDecoder::decodeCSI(std::string_view s, size_t start, size_t& used, Mod extra,
                                         std::vector<Event>& out) {
  size_t i = start;
  auto room = [&] { return i - start < kMaxSequence; };
  while (i < s.size() && room() && s[i] >= 0x30 && s[i] <= 0x3f) i++;
  size_t paramEnd = i;
  // rxvt ends Shift+key with '$', an intermediate byte elsewhere.
  bool dollar = i < s.size() && s[i] == '$' && paramEnd > start;
  if (!dollar) {
    while (i < s.size() && room() && s[i] >= 0x20 && s[i] <= 0x2f) i++;
  }
  if (!room()) {
    // Too long to be a key: drop it, up to its final byte.
    used = i;
    skipping_ = true;
    return Step::Done;
  }
  if (i >= s.size()) return Step::NeedMore;
  char fin = s[i];
  if (!dollar && (fin < 0x40 || fin > 0x7e)) {
    // Broken sequence: drop what was read and decode the odd byte anew.
    used = i;
    return Step::Done;
  }
  used = i + 1;
  std::string_view params = s.substr(start, paramEnd - start);
  bool intermediates = !dollar && i > paramEnd;
  if (intermediates) return Step::Done;

  if (!params.empty() && params[0] == '<') {
    if (fin == 'M' || fin == 'm') sgrMouse(Params(params.substr(1)), fin == 'm', out);
    return Step::Done;
  }
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return Step::Done;  // other private forms
  Params p(params);

  if (params.empty() && fin == 'M') {
    // X10 mouse report: three raw bytes follow.
    if (s.size() < used + 3) return Step::NeedMore;
    int b = static_cast<uint8_t>(s[used]) - 32;
    int x = static_cast<uint8_t>(s[used + 1]) - 33, y = static_cast<uint8_t>(s[used + 2]) - 33;
    used += 3;
    if (b < 0) return Step::Done;
    Event e;
    e.Kind = EventMouse;
    if (b & 4) e.Mod |= ModShift;
    if (b & 8) e.Mod |= ModAlt;
    if (b & 16) e.Mod |= ModCtrl;
    e.X = x < 0 ? 0 : x;
    e.Y = y < 0 ? 0 : y;
    int base = b & 3;
    static constexpr MouseButton kButtons[] = {ButtonLeft, ButtonMiddle, ButtonRight, ButtonNone};
    if (b & 64) {
      static constexpr MouseButton kWheels[] = {WheelUp, WheelDown, WheelLeft, WheelRight};
      e.Button = kWheels[base];
    } else if (b & 32) {
      e.Button = kButtons[base];
      e.Action = MouseMotion;
    } else if (base == 3) {
      e.Button = x10Pressed_;
      e.Action = MouseRelease;
      x10Pressed_ = ButtonNone;
    } else {
      e.Button = kButtons[base];
      x10Pressed_ = e.Button;
    }
    out.push_back(std::move(e));
    return Step::Done;
  }
  if (params.empty() && fin == '[') {
    // Linux console F1-F5: CSI [ A ... CSI [ E.
    if (s.size() < used + 1) return Step::NeedMore;
    char c = s[used];
    used += 1;
    if (c >= 'A' && c <= 'E') pushKey(static_cast<term::Key>(KeyF1 + (c - 'A')), extra, out);
    return Step::Done;
  }
  if (params.empty() && (fin == 'I' || fin == 'O')) {
    Event e;
    e.Kind = EventFocus;
    e.Focused = fin == 'I';
    out.push_back(std::move(e));
    return Step::Done;
  }
  switch (fin) {
    case '~': {
      int n = p.get(0);
      if (n == 200) {
        inPaste_ = true;
        paste_.clear();
        return Step::Done;
      }
      if (n == 27) {
        codeKey(p.get(2), modsFromParam(p.get(1)) | extra, -1, out);
        return Step::Done;
      }
      if (auto k = tildeKey(n)) {
        pushKey(*k, modsFromParam(p.get(1)) | extra, out);
      } else if (auto f = rxvtShiftedF(n)) {
        pushKey(*f, ModShift | extra, out);
      }
      return Step::Done;
    }
    case '$':
    case '^':
    case '@': {
      Mod m = fin == '$' ? ModShift : fin == '^' ? ModCtrl : Mod(ModCtrl | ModShift);
      if (auto k = tildeKey(p.get(0))) pushKey(*k, m | extra, out);
      return Step::Done;
    }
    case 'u':
      codeKey(p.get(0), modsFromParam(p.get(1)) | extra, p.get(0, 1), out);
      return Step::Done;
    case 'Z':
      out.push_back(keyEvent(KeyBacktab, (modsFromParam(p.get(1)) | extra) & ~ModShift));
      return Step::Done;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      if (params.empty()) pushKey(*letterKey(static_cast<char>(fin - 'a' + 'A')), ModShift | extra, out);
      return Step::Done;
    default:
      if (auto k = letterKey(fin)) pushKey(*k, modsFromParam(p.get(1)) | extra, out);
      return Step::Done;
  }
}

ByteDecoder::Step ByteDecoder::decodeSS3(std::string_view s, size_t start, size_t& used, Mod extra,
                                         std::vector<Event>& out) {
  size_t i = start;
  while (i < s.size() && i - start < kMaxSequence && s[i] >= '0' && s[i] <= ';') i++;
  if (i - start >= kMaxSequence) {
    used = i;
    skipping_ = true;
    return Step::Done;
  }
  if (i >= s.size()) return Step::NeedMore;
  char fin = s[i];
  if (fin < 0x40 || fin > 0x7e) {
    used = i;
    return Step::Done;
  }
  used = i + 1;
  Params p(s.substr(start, i - start));
  // Some terminals send the modifier as the only parameter (ESC O 5 P).
  Mod m = modsFromParam(p.n > 1 ? p.get(1) : p.get(0)) | extra;
  if (auto k = letterKey(fin)) {
    pushKey(*k, m, out);
  } else if (fin >= 'a' && fin <= 'd') {
    pushKey(*letterKey(static_cast<char>(fin - 'a' + 'A')), m | ModCtrl, out);  // rxvt Ctrl+arrows
  } else if (fin == 'M') {
    pushKey(KeyEnter, m, out);
  } else if (fin >= 'j' && fin <= 'y') {
    static constexpr char kKeypad[] = "*+,-./0123456789";
    out.push_back(runeEvent(static_cast<char32_t>(kKeypad[fin - 'j']), m));
  } else if (fin == 'X') {
    out.push_back(runeEvent(U'=', m));
  }
  return Step::Done;
}

}  // namespace kiv::term
