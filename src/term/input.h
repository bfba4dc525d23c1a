// Input decoding as pure state machines: terminal bytes (POSIX) or console
// input records (Windows) in, events out. Neither touches a device, so both
// are tested everywhere by feeding them values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/event.h"

namespace kiv::term {

// How long a lone Esc (or an unfinished sequence) waits for the rest before
// the reader calls Timeout.
inline constexpr int kEscWaitMs = 25;

// Decodes xterm-style input: UTF-8 text, control bytes, Alt as an Esc prefix,
// CSI and SS3 keys with modifiers, bracketed paste, focus reports and SGR
// mouse reports. Bytes of an unfinished sequence are kept for the next Feed.
class ByteDecoder {
 public:
  // eraseIsCtrlH: the terminal's erase character is ^H, so 0x08 is a plain
  // Backspace rather than Ctrl+Backspace.
  explicit ByteDecoder(bool eraseIsCtrlH = false) : eraseIsCtrlH_(eraseIsCtrlH) {}

  // Decodes as much of pending input plus bytes as is complete.
  void Feed(std::string_view bytes, std::vector<Event>& out);
  // Nothing more arrived within kEscWaitMs: a lone Esc becomes KeyEsc, Esc
  // with one byte that could start a sequence becomes that key with Alt, an
  // unfinished sequence is dropped and a cut UTF-8 sequence becomes U+FFFD.
  // A paste keeps waiting for its end.
  void Timeout(std::vector<Event>& out);
  // True when bytes are held that Timeout would resolve.
  bool Pending() const { return !inPaste_ && (!pending_.empty() || skipping_); }

 private:
  enum class Step { Done, NeedMore };
  Step decodeOne(std::string_view s, size_t& used, std::vector<Event>& out, bool final);
  Step decodeEsc(std::string_view s, size_t& used, std::vector<Event>& out, bool final);
  Step decodeCSI(std::string_view s, size_t start, size_t& used, Mod extra, std::vector<Event>& out);
  Step decodeSS3(std::string_view s, size_t start, size_t& used, Mod extra, std::vector<Event>& out);
  void feedPaste(std::vector<Event>& out);
  size_t skipOverlong(std::string_view s);

  bool eraseIsCtrlH_;
  std::string pending_;
  bool inPaste_ = false;
  std::string paste_;
  bool skipping_ = false;  // inside a sequence too long to be a key
  MouseButton x10Pressed_ = ButtonNone;  // legacy reports do not name the released button
};

// A console input record, as the Windows console delivers it; only the fields
// the decoder reads.
struct ConsoleRecord {
  enum Type : uint16_t { KeyType = 0x1, MouseType = 0x2, SizeType = 0x4, MenuType = 0x8, FocusType = 0x10 };
  uint16_t EventType = 0;
  // Key records.
  bool KeyDown = false;
  uint16_t RepeatCount = 1;
  uint16_t VirtualKeyCode = 0;
  char16_t Char = 0;  // one UTF-16 unit
  // Key and mouse records.
  uint32_t ControlKeyState = 0;
  // Mouse records.
  int16_t X = 0, Y = 0;
  uint32_t ButtonState = 0;
  uint32_t EventFlags = 0;
  // Focus records.
  bool SetFocus = false;
};

// Decodes console input records into events.
class RecordDecoder {
 public:
  // Appends the events of one record. Returns true for a window-size record:
  // the caller measures the window and sends the resize itself.
  bool Decode(const ConsoleRecord& rec, bool mouseOn, std::vector<Event>& out);

 private:
  void decodeKey(const ConsoleRecord& rec, std::vector<Event>& out);
  void decodeMouse(const ConsoleRecord& rec, std::vector<Event>& out);
  void flushSurrogate(std::vector<Event>& out);

  uint32_t lastButtons_ = 0;
  char16_t highSurrogate_ = 0;  // waiting for its low half
  Mod highMod_ = 0;
};

}  // namespace kiv::term
