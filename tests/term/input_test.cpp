/*
 * Tests the two input decoders that turn terminal input into Event values. ByteDecoder takes raw
 * bytes through Feed and holds back an unfinished Esc sequence or bracketed paste until more bytes
 * come or Timeout is called. RecordDecoder takes console records, built here by key and mouse, one
 * at a time. Events are rendered with Describe and joined, so each case compares one string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/quote.h"
#include "term/input.h"

namespace kiv::term {
namespace {

// An empty result means no events, which is how the cases express dropped input.
std::string join(const std::vector<Event>& evs) {
  std::string s;
  for (const Event& e : evs) {
    if (!s.empty()) s += ", ";
    s += Describe(e);
  }
  return s;
}

// Feeds everything at once, then lets the Esc wait run out.
std::string decode(std::string_view bytes, bool eraseIsCtrlH = false) {
  // The flag makes byte 0x08 a plain backspace instead of ctrl+backspace.
  ByteDecoder d(eraseIsCtrlH);
  std::vector<Event> evs;
  d.Feed(bytes, evs);
  // Timeout flushes whatever is still held, such as a lone Esc, which would otherwise give no
  // event.
  d.Timeout(evs);
  return join(evs);
}

// The same bytes arriving one read per byte, with no wait running out.
std::string decodeBytewise(std::string_view bytes) {
  ByteDecoder d;
  std::vector<Event> evs;
  // One Feed call per byte cuts every sequence at each possible point. The view points at the loop
  // variable, so it is valid only for that call.
  for (char c : bytes) d.Feed(std::string_view(&c, 1), evs);
  d.Timeout(evs);
  return join(evs);
}

struct Case {
  const char* name;
  std::string in;
  const char* want;
};

// Each row must decode the same whether fed whole or byte by byte. A replaced bad byte shows as
// U+FFFD in UTF-8, and SGR mouse positions are one-based, so 5;3 reports 4,2.
const Case kCases[] = {
    // Text and control bytes.
    {"ascii", "ab", "rune 'a', rune 'b'"},
    {"utf8", "é€😀", "rune 'é', rune '€', rune '😀'"},
    {"invalid utf8 byte", "a\xff" "b", "rune 'a', rune '\xEF\xBF\xBD', rune 'b'"},
    {"overlong utf8", "\xc0\xaf", "rune '\xEF\xBF\xBD', rune '\xEF\xBF\xBD'"},
    {"encoded surrogate", "\xed\xa0\x80", "rune '\xEF\xBF\xBD', rune '\xEF\xBF\xBD', rune '\xEF\xBF\xBD'"},
    {"cut utf8 at end", "\xe2\x82", "rune '\xEF\xBF\xBD'"},
    {"ctrl letters", "\x01\x03\x11\x13\x1a", "key ^A, key ^C, key ^Q, key ^S, key ^Z"},
    {"ctrl k l n", "\x0b\x0c\x0e", "key ^K, key ^L, key ^N"},
    {"ctrl symbols", std::string("\x00\x1c\x1d\x1e\x1f", 5), "key ^Space, key ^\\, key ^], key ^^, key ^_"},
    {"enter tab", "\r\n\t", "key enter, key enter, key tab"},
    {"del is backspace", "\x7f", "key backspace"},
    {"bs is ctrl backspace", "\x08", "key ctrl+backspace"},
    // Alt as an Esc prefix.
    {"alt letter", "\x1bx", "rune alt+'x'"},
    {"alt shifted letter", "\x1bX", "rune alt+'X'"},
    {"alt utf8", "\x1b\xc3\xa9", "rune alt+'é'"},
    {"alt backspace", "\x1b\x7f", "key alt+backspace"},
    {"alt enter", "\x1b\r", "key alt+enter"},
    {"ctrl alt letter", "\x1b\x01", "rune ctrl+alt+'a'"},
    {"lone esc", "\x1b", "key esc"},
    {"esc esc", "\x1b\x1b", "key alt+esc"},
    {"esc bracket cut off", "\x1b[", "rune alt+'['"},
    {"esc O cut off", "\x1bO", "rune alt+'O'"},
    {"unfinished csi dropped", "\x1b[1;5", ""},
    // Cursor keys, xterm and application mode, with modifiers.
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "key up, key down, key right, key left"},
    {"ss3 arrows", "\x1bOA\x1bOD", "key up, key left"},
    {"ctrl up", "\x1b[1;5A", "key ctrl+up"},
    {"shift alt ctrl right", "\x1b[1;8C", "key ctrl+alt+shift+right"},
    {"meta counts as alt", "\x1b[1;9D", "key alt+left"},
    {"home end", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     "key home, key end, key home, key end, key home, key end, key home, key end"},
    {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "key insert, key delete, key pgup, key pgdn"},
    {"ctrl delete", "\x1b[3;5~", "key ctrl+delete"},
    {"shift pgdn", "\x1b[6;2~", "key shift+pgdn"},
    {"rxvt alt up", "\x1b\x1b[A", "key alt+up"},
    {"rxvt shift arrows", "\x1b[a\x1b[d", "key shift+up, key shift+left"},
    {"rxvt ctrl arrows", "\x1bOa\x1bOc", "key ctrl+up, key ctrl+right"},
    {"rxvt modified keys", "\x1b[3^\x1b[2$\x1b[5@", "key ctrl+delete, key shift+insert, key ctrl+shift+pgup"},
    // Function keys in the xterm, VT220, rxvt and Linux console forms.
    {"f1-f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", "key f1, key f2, key f3, key f4"},
    {"f1-f4 csi", "\x1b[1;2P\x1b[1;5S", "key shift+f1, key ctrl+f4"},
    {"f1-f5 vt220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", "key f1, key f2, key f3, key f4, key f5"},
    {"f6-f12", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     "key f6, key f7, key f8, key f9, key f10, key f11, key f12"},
    {"ctrl f5", "\x1b[15;5~", "key ctrl+f5"},
    {"rxvt shift f3 f10", "\x1b[25~\x1b[34~", "key shift+f3, key shift+f10"},
    {"rxvt ctrl f1", "\x1b[11^", "key ctrl+f1"},
    {"linux console f1 f5", "\x1b[[A\x1b[[E", "key f1, key f5"},
    {"ss3 modifier only", "\x1bO5P", "key ctrl+f1"},
    {"keypad", "\x1bOM\x1bOk\x1bOp", "key enter, rune '+', rune '0'"},
    // Back tab.
    {"backtab", "\x1b[Z", "key backtab"},
    {"ctrl backtab", "\x1b[1;6Z", "key ctrl+backtab"},
    // Extended key reports.
    {"shift enter csi u", "\x1b[13;2u", "key shift+enter"},
    {"ctrl shift a csi u", "\x1b[97;6u", "key shift+^A"},
    {"ctrl a csi u", "\x1b[97;5u", "key ^A"},
    {"ctrl i csi u has no control key", "\x1b[105;5u", "rune ctrl+'i'"},
    {"shift tab csi u", "\x1b[9;2u", "key backtab"},
    {"alt shift letter csi u", "\x1b[97;4u", "rune alt+'A'"},
    {"shifted alternate csi u", "\x1b[49:33;2u", "rune '!'"},
    {"ctrl alt letter csi u", "\x1b[97;7u", "rune ctrl+alt+'a'"},
    {"esc csi u", "\x1b[27u", "key esc"},
    {"modify other keys ctrl shift a", "\x1b[27;6;65~", "key shift+^A"},
    {"modify other keys shift enter", "\x1b[27;2;13~", "key shift+enter"},
    {"modify other keys ctrl space", "\x1b[27;5;32~", "key ^Space"},
    {"private use key dropped", "\x1b[57399u", ""},
    // Focus.
    {"focus", "\x1b[I\x1b[O", "focus in, focus out"},
    // Paste.
    {"paste", "\x1b[200~hello\x1b[201~", "paste \"hello\""},
    {"paste keeps escapes inside", "\x1b[200~a\x1b[Ab\x1b[201~x", "paste \"a\\x1b[Ab\", rune 'x'"},
    {"paste line ends", "\x1b[200~a\r\nb\rc\x1b[201~", "paste \"a\\nb\\nc\""},
    {"paste invalid utf8", "\x1b[200~a\xff\x1b[201~", "paste \"a\xEF\xBF\xBD\""},
    {"stray paste end dropped", "\x1b[201~a", "rune 'a'"},
    // SGR mouse.
    {"mouse press release", "\x1b[<0;5;3M\x1b[<0;5;3m", "mouse press left 4,2, mouse release left 4,2"},
    {"mouse drag", "\x1b[<0;1;1M\x1b[<32;2;1M\x1b[<0;2;1m",
     "mouse press left 0,0, mouse motion left 1,0, mouse release left 1,0"},
    {"mouse right middle", "\x1b[<2;1;1M\x1b[<1;1;1M", "mouse press right 0,0, mouse press middle 0,0"},
    {"mouse motion no button", "\x1b[<35;10;20M", "mouse motion none 9,19"},
    {"wheels", "\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<66;1;1M\x1b[<67;1;1M",
     "mouse press wheelup 0,0, mouse press wheeldown 0,0, mouse press wheelleft 0,0, mouse press wheelright 0,0"},
    {"mouse modifiers", "\x1b[<20;1;1M\x1b[<72;1;1M", "mouse press ctrl+shift+left 0,0, mouse press alt+wheelup 0,0"},
    {"extra buttons dropped", "\x1b[<128;1;1M", ""},
    {"x10 mouse", "\x1b[M !!\x1b[M#!!", "mouse press left 0,0, mouse release left 0,0"},
    // Unknown and broken sequences.
    {"unknown csi dropped whole", "\x1b[?62;c" "a", "rune 'a'"},
    {"unknown csi with intermediates", "\x1b[2 qa", "rune 'a'"},
    {"broken csi then key", "\x1b[1\x01", "key ^A"},
    {"csi E keypad five dropped", "\x1b[E", ""},
};

TEST(ByteDecoder, Table) {
  for (const Case& c : kCases) {
    EXPECT_EQ(decode(c.in), c.want) << c.name;
  }
}

// Without a wait in between, an Esc followed later by more bytes must still join them into one
// sequence.
TEST(ByteDecoder, SameEventsWhenBytesArriveOneByOne) {
  for (const Case& c : kCases) {
    EXPECT_EQ(decodeBytewise(c.in), c.want) << c.name;
  }
}

// With eraseIsCtrlH set, both 0x08 and 0x7F are plain backspace.
TEST(ByteDecoder, EraseCharacterCtrlHMakesBsPlainBackspace) {
  EXPECT_EQ(decode("\x08", true), "key backspace");
  EXPECT_EQ(decode("\x7f", true), "key backspace");
}

TEST(ByteDecoder, LoneEscWaitsForTimeout) {
  ByteDecoder d;
  std::vector<Event> evs;
  d.Feed("\x1b", evs);
  EXPECT_TRUE(evs.empty());
  // A lone Esc is held in case the rest of a sequence follows.
  EXPECT_TRUE(d.Pending());
  d.Feed("[A", evs);  // the rest arrived in time
  EXPECT_EQ(join(evs), "key up");
  EXPECT_FALSE(d.Pending());
  evs.clear();
  d.Feed("\x1b", evs);
  // Once the wait runs out, the Esc goes out alone, and the later 'x' is a plain rune rather than
  // alt+'x'.
  d.Timeout(evs);
  d.Feed("x", evs);
  EXPECT_EQ(join(evs), "key esc, rune 'x'");
}

TEST(ByteDecoder, PasteSplitAcrossReadsIncludingEndMarker) {
  ByteDecoder d;
  std::vector<Event> evs;
  // The paste start marker itself is split across two reads.
  d.Feed("\x1b[20", evs);
  d.Feed("0~first ", evs);
  EXPECT_FALSE(d.Pending());  // a paste waits for its end, not for the Esc timer
  // A Timeout inside a paste neither ends nor flushes it.
  d.Timeout(evs);
  d.Feed("second\x1b[2", evs);
  // The first half of the end marker is held back, so no event comes yet.
  EXPECT_TRUE(evs.empty());
  d.Feed("01~\x1b[A", evs);
  EXPECT_EQ(join(evs), "paste \"first second\", key up");
}

// One MiB fed in 4096-byte reads, 256 reads in all, still comes out as a single paste of the full
// length.
TEST(ByteDecoder, LargePasteIsOneEvent) {
  std::string body(1 << 20, 'x');
  ByteDecoder d;
  std::vector<Event> evs;
  d.Feed("\x1b[200~", evs);
  for (size_t i = 0; i < body.size(); i += 4096) d.Feed(std::string_view(body).substr(i, 4096), evs);
  d.Feed("\x1b[201~", evs);
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].Kind, EventPaste);
  EXPECT_EQ(evs[0].Text.size(), body.size());
}

TEST(ByteDecoder, OverlongSequenceIsDroppedNotKept) {
  ByteDecoder d;
  std::vector<Event> evs;
  // A sequence of 400 parameter digits is thrown away up to its final '~', so only 'x' comes out
  // and nothing stays pending.
  d.Feed("\x1b[" + std::string(200, '1'), evs);
  d.Feed(std::string(200, '2') + "~x", evs);
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(join(evs), "rune 'x'");
  // Cut off for good: the next key after the wait is not taken as its end.
  d.Feed("\x1b[" + std::string(100, '1'), evs);
  EXPECT_TRUE(d.Pending());
  // The wait ends the held sequence, so the following 'y' is a plain rune rather than that
  // sequence's final byte.
  d.Timeout(evs);
  d.Feed("y", evs);
  EXPECT_EQ(join(evs), "rune 'x', rune 'y'");
}

// Random input split at random points decodes exactly as when it arrives in
// one piece: no partial sequence is lost or misread at a read boundary.
TEST(ByteDecoder, RandomInputSplitAnywhereDecodesTheSame) {
  // Pieces combine into sequence starts, parameters, final bytes, UTF-8 fragments, paste markers
  // and a 70-digit run that can make sequences overlong.
  const std::string pieces[] = {"\x1b", "[", "O", "<", ";", "1", "5", "~", "A", "M", "m", "u", "$", "\xc3", "\xa9",
                                "\xe2\x82", "\xac", "\xff", "\r", "200~", "201~", "x", "\x01", std::string(70, '9')};
  // A fixed seed with a linear congruential step gives the same inputs on every run, so a failure
  // can be repeated.
  uint32_t seed = 12345;
  auto rnd = [&](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 300; round++) {
    std::string in;
    for (int k = 0; k < 40; k++) in += pieces[rnd(std::size(pieces))];
    ByteDecoder whole, split;
    std::vector<Event> a, b;
    whole.Feed(in, a);
    whole.Timeout(a);
    for (size_t i = 0; i < in.size();) {
      // Reads are 1 to 8 bytes long; substr shortens the last one at the end of the input.
      size_t n = 1 + rnd(8);
      split.Feed(std::string_view(in).substr(i, n), b);
      i += n;
    }
    split.Timeout(b);
    // Quote keeps unprintable bytes readable in the failure message.
    ASSERT_EQ(join(a), join(b)) << sys::Quote(in);
  }
}

// Console records.

constexpr uint32_t kLeftAlt = 0x02, kLeftCtrl = 0x08, kShift = 0x10, kRightAlt = 0x01;

// Builds a key record; passing down as false makes a key-up record.
ConsoleRecord key(uint16_t vk, char16_t ch, uint32_t state = 0, bool down = true) {
  ConsoleRecord r;
  r.EventType = ConsoleRecord::KeyType;
  r.KeyDown = down;
  r.VirtualKeyCode = vk;
  r.Char = ch;
  r.ControlKeyState = state;
  return r;
}

// Builds a mouse record. For wheel records, the high 16 bits of buttons carry the signed delta, as
// in 120u << 16. Flag 4 marks a vertical wheel and flag 8 a horizontal one.
ConsoleRecord mouse(int x, int y, uint32_t buttons, uint32_t flags = 0, uint32_t state = 0) {
  ConsoleRecord r;
  r.EventType = ConsoleRecord::MouseType;
  r.X = static_cast<int16_t>(x);
  r.Y = static_cast<int16_t>(y);
  r.ButtonState = buttons;
  r.EventFlags = flags;
  r.ControlKeyState = state;
  return r;
}

// One decoder takes all records in order, so a held high surrogate carries over to the next
// record.
std::string decodeRecords(const std::vector<ConsoleRecord>& recs, bool mouseOn = true) {
  RecordDecoder d;
  std::vector<Event> evs;
  for (const ConsoleRecord& r : recs) d.Decode(r, mouseOn, evs);
  return join(evs);
}

struct RecordCase {
  const char* name;
  std::vector<ConsoleRecord> in;
  const char* want;
};

TEST(RecordDecoder, Table) {
  // Ctrl with Alt on a control or zero char gives nothing, and so do Ctrl with H, I, J, M or [.
  // Ctrl with Right Alt on a printable char yields it with ctrl+alt.
  const RecordCase cases[] = {
      {"shift tab", {key(9, 9, kShift)}, "key backtab"},
      {"ctrl shift tab", {key(9, 9, kShift | kLeftCtrl)}, "key ctrl+backtab"},
      {"ctrl a", {key('A', 1, kLeftCtrl)}, "key ^A"},
      {"ctrl shift a", {key('A', 1, kLeftCtrl | kShift)}, "key shift+^A"},
      {"altgr printable", {key('Q', '@', kLeftCtrl | kRightAlt)}, "rune ctrl+alt+'@'"},
      {"ctrl alt control char", {key('A', 1, kLeftCtrl | kLeftAlt)}, ""},
      {"ctrl alt no char", {key('A', 0, kLeftCtrl | kLeftAlt)}, ""},
      {"ctrl h i j m [", {key('H', 8, kLeftCtrl), key('I', 9, kLeftCtrl), key('J', 10, kLeftCtrl),
                          key('M', 13, kLeftCtrl), key(219, 27, kLeftCtrl)}, ""},
      {"named keys by virtual key", {key(8, 8), key(9, 9), key(13, 13), key(27, 27)},
       "key backspace, key tab, key enter, key esc"},
      {"ctrl backspace", {key(8, 127, kLeftCtrl)}, "key ctrl+backspace"},
      {"navigation", {key(33, 0), key(34, 0), key(35, 0), key(36, 0), key(37, 0), key(38, 0), key(39, 0),
                      key(40, 0), key(45, 0), key(46, 0)},
       "key pgup, key pgdn, key end, key home, key left, key up, key right, key down, key insert, key delete"},
      {"function keys", {key(112, 0), key(123, 0, kShift)}, "key f1, key shift+f12"},
      {"shift a", {key('A', 'A', kShift)}, "rune 'A'"},
      {"alt x", {key('X', 'x', kLeftAlt)}, "rune alt+'x'"},
      {"key up records ignored", {key('A', 'a', 0, false)}, ""},
      {"repeat count ignored", {[] { auto r = key('A', 'a'); r.RepeatCount = 5; return r; }()}, "rune 'a'"},
      {"no char no event", {key(16, 0, kShift)}, ""},
      {"surrogate pair joined", {key(0, 0xD83D), key(0, 0xDE00)}, "rune '😀'"},
      {"unpaired high surrogate", {key(0, 0xD83D), key('A', 'a')}, "rune '\xEF\xBF\xBD', rune 'a'"},
      {"unpaired low surrogate", {key(0, 0xDE00)}, "rune '\xEF\xBF\xBD'"},
      {"high surrogate then named key", {key(0, 0xD83D), key(13, 13)}, "rune '\xEF\xBF\xBD', key enter"},
      {"press drag release", {mouse(3, 4, 1), mouse(4, 4, 1, 1), mouse(5, 4, 1, 1), mouse(5, 4, 0)},
       "mouse press left 3,4, mouse motion left 4,4, mouse motion left 5,4, mouse release left 5,4"},
      {"right and middle", {mouse(0, 0, 2), mouse(0, 0, 0), mouse(0, 0, 4), mouse(0, 0, 0)},
       "mouse press right 0,0, mouse release right 0,0, mouse press middle 0,0, mouse release middle 0,0"},
      {"motion without button", {mouse(7, 8, 0, 1)}, "mouse motion none 7,8"},
      {"wheel", {mouse(0, 0, 120u << 16, 4), mouse(0, 0, static_cast<uint32_t>(-120) << 16, 4)},
       "mouse press wheelup 0,0, mouse press wheeldown 0,0"},
      {"wheel delta zero is down", {mouse(0, 0, 0, 4)}, "mouse press wheeldown 0,0"},
      {"horizontal wheel", {mouse(0, 0, 120u << 16, 8), mouse(0, 0, static_cast<uint32_t>(-120) << 16, 8)},
       "mouse press wheelright 0,0, mouse press wheelleft 0,0"},
      {"mouse modifiers", {mouse(1, 1, 1, 0, kLeftCtrl | kShift)}, "mouse press ctrl+shift+left 1,1"},
      {"double click is a press", {mouse(1, 1, 1, 2)}, "mouse press left 1,1"},
      {"focus", {[] { ConsoleRecord r; r.EventType = ConsoleRecord::FocusType; r.SetFocus = true; return r; }()},
       "focus in"},
      {"menu ignored", {[] { ConsoleRecord r; r.EventType = ConsoleRecord::MenuType; return r; }()}, ""},
  };
  // Buttons 1, 2 and 4 are left, right and middle. A positive wheel delta is up or right, and a
  // zero delta counts as down.
  for (const RecordCase& c : cases) EXPECT_EQ(decodeRecords(c.in), c.want) << c.name;
}

TEST(RecordDecoder, MouseOffDropsMouseButNotKeys) {
  // With mouse off, the press and release give nothing, but the keys on either side still decode.
  EXPECT_EQ(decodeRecords({key('A', 'a'), mouse(1, 1, 1), mouse(1, 1, 0), key('B', 'b')}, false),
            "rune 'a', rune 'b'");
}

TEST(RecordDecoder, WindowSizeRecordAsksCallerToMeasure) {
  RecordDecoder d;
  std::vector<Event> evs;
  ConsoleRecord r;
  r.EventType = ConsoleRecord::SizeType;
  // A size record returns true, telling the caller to measure the window again, and adds no event;
  // a key record returns false.
  EXPECT_TRUE(d.Decode(r, true, evs));
  EXPECT_TRUE(evs.empty());
  EXPECT_FALSE(d.Decode(key('A', 'a'), true, evs));
}

}  // namespace
}  // namespace kiv::term
