// The platform-free half of the terminal: the event queue, the writer, the
// order of starting and stopping, and the sequences for title, cursor, mouse
// and clipboard.
#include "term/tty.h"

#include "term/sequences.h"
#include "term/utf8.h"
#include "term/width.h"

namespace kiv::term {

namespace {

// Stays 0 until a quit signal is noted; a signal handler stores into it, so it must be lock-free.
std::atomic<int> quitSignal{0};
// A lock-based fallback could deadlock if a handler interrupted the thread holding that lock.
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

}  // namespace

int QuitSignal() { return quitSignal.load(); }

// Each call overwrites the stored number.
void NoteQuitSignal(int sig) { quitSignal.store(sig); }

// The reader thread blocks while the queue holds kCapacity (256) events, so input waits rather
// than being dropped; Close releases it with false.
bool EventQueue::Push(Event e) {
  std::unique_lock lock(mu_);
  // The predicate is checked again after every wake-up, and closed_ lets a pusher blocked on a
  // full queue leave after Close.
  notFull_.wait(lock, [&] { return closed_ || q_.size() < kCapacity; });
  if (closed_) return false;
  q_.push_back(std::move(e));
  notEmpty_.notify_one();
  return true;
}

// A negative timeout waits forever and zero checks once (Poll). After Close, events still queued
// keep being returned until the queue is empty.
std::optional<Event> EventQueue::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  auto ready = [&] { return closed_ || !q_.empty(); };
  if (timeout.count() < 0) {
    notEmpty_.wait(lock, ready);
  } else if (!notEmpty_.wait_for(lock, timeout, ready)) {
    return std::nullopt;
  }
  // Reached only when ready held because of closed_ alone.
  if (q_.empty()) return std::nullopt;
  Event e = std::move(q_.front());
  q_.pop_front();
  // Room was made, so one pusher blocked on a full queue may continue.
  notFull_.notify_one();
  return e;
}

std::optional<Event> EventQueue::Poll() { return Wait(std::chrono::milliseconds(0)); }

void EventQueue::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  // Every blocked Wait and Push must return, not just one of each.
  notEmpty_.notify_all();
  notFull_.notify_all();
}

bool EventQueue::Closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

size_t EventQueue::Size() const {
  std::lock_guard lock(mu_);
  return q_.size();
}

namespace {

void appendInt(std::string& out, int v) { out += std::to_string(v); }

// Each 3 input bytes become 4 digits; 1 leftover byte gives 2 digits and "==", 2 give 3 digits and
// "=". A 5-byte input gives 4 + 3 digits + "=", 8 characters, matching the reserve (5+2)/3*4 = 8.
std::string base64(std::string_view s) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((s.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= s.size(); i += 3) {
    uint32_t v = (static_cast<uint8_t>(s[i]) << 16) | (static_cast<uint8_t>(s[i + 1]) << 8) |
                 static_cast<uint8_t>(s[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (size_t rest = s.size() - i; rest > 0) {
    uint32_t v = static_cast<uint8_t>(s[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(s[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

// Sizes below 1 become 1. plat_ stays null, so Start returns Ok at once and Stop, never started,
// returns too.
std::unique_ptr<Terminal> Terminal::Headless(int cols, int rows, bool truecolor, Sink sink) {
  std::unique_ptr<Terminal> t(new Terminal());
  t->cols_ = cols < 1 ? 1 : cols;
  t->rows_ = rows < 1 ? 1 : rows;
  t->truecolor_ = truecolor;
  t->sink_ = std::move(sink);
  return t;
}

std::pair<int, int> Terminal::Size() const {
  std::lock_guard lock(mu_);
  return {cols_, rows_};
}

sys::Status Terminal::Start() {
  // With no platform (headless) or when already started, there is nothing to do.
  if (started_ || !plat_) return sys::Ok();
  // A platform failure leaves started_ false, so Stop will not try to undo anything.
  if (auto st = platformStart(); !st) return st;
  started_ = true;
  stop_ = false;
  // The title is pushed before entering and popped after leaving in Stop, in mirror order; mouse
  // modes follow kEnter, and one flush sends it all.
  Write(seq::kTitlePush);
  Write(seq::kEnter);
  if (mouseOn_) Write(seq::kMouseOn);
  if (mouseOn_ && hover_) Write(seq::kMouseHoverOn);
  (void)Flush();
  // The reader starts last, once the platform state it reads is in place.
  reader_ = std::thread([this] { reader(); });
  return sys::Ok();
}

void Terminal::Stop() {
  if (!started_) return;
  stop_ = true;
  platformWake();
  // The reader may be blocked in Push on a full queue; closing releases it so the join cannot
  // hang.
  events_.Close();
  if (reader_.joinable()) reader_.join();

  // The leave sequences are written only after the reader has ended.
  if (mouseOn_) Write(seq::kMouseOff);
  if (shapeSet_) Write(seq::kShapeReset);
  Write(seq::kLeave);
  Write(seq::kTitlePop);
  (void)Flush();

  platformStop();
  // Later flushes fail instead of writing to a handle platformStop has closed.
  sink_ = [](std::string_view) { return sys::Status(sys::Error("the terminal is closed")); };
  started_ = false;
}

void Terminal::send(Event e) {
  if (e.Kind == EventMouse && !mouseOn_) return;
  if (e.Kind == EventMouse && e.Action == MouseMotion && e.Button == ButtonNone && !hover_) return;
  events_.Push(std::move(e));
}

void Terminal::SetMouse(bool on) {
  // exchange returns the old value: an unchanged setting writes nothing, and before Start only the
  // flag is kept for Start to send.
  if (mouseOn_.exchange(on) == on || !started_) return;
  Write(on ? seq::kMouseOn : seq::kMouseOff);
  if (on && hover_) Write(seq::kMouseHoverOn);
}

void Terminal::SetMouseHover(bool on) {
  // Hover is sent only while mouse reports are on; SetMouse(true) sends it later if still set.
  if (hover_.exchange(on) == on || !started_ || !mouseOn_) return;
  Write(on ? seq::kMouseHoverOn : seq::kMouseHoverOff);
}

void Terminal::SetTitle(std::string_view title) {
  std::string s = "\x1b]0;";
  s += Printable(title);
  s += '\x07';
  Write(s);
  // The whole sequence is kept so Flush can put it in front of the next frame after a continue.
  title_ = std::move(s);
}

void Terminal::ShowCursor(int x, int y, CursorShape shape) {
  std::string s = "\x1b[";
  // Positions are 0-based here and 1-based on the terminal: (0, 0) is sent as row 1, column 1.
  appendInt(s, y + 1);
  s += ';';
  appendInt(s, x + 1);
  s += 'H';
  switch (shape) {
    case CursorBlock: s += "\x1b[2 q"; break;
    case CursorUnderline: s += "\x1b[4 q"; break;
    case CursorBar: s += "\x1b[6 q"; break;
    default: break;
  }
  // Only the three named shapes are recorded, so Stop writes kShapeReset only when one was sent.
  if (shape >= CursorBlock && shape <= CursorBar) shapeSet_ = true;
  s += "\x1b[?25h";
  Write(s);
}

void Terminal::HideCursor() { Write("\x1b[?25l"); }

sys::Status Terminal::WriteClipboardOSC52(std::string_view text) {
  std::string s = "\x1b]52;c;";
  s += base64(text);
  s += '\x07';
  Write(s);
  // Flushing here also sends whatever was already buffered ahead of the clipboard sequence.
  return Flush();
}

void Terminal::Write(std::string_view bytes) { w_.append(bytes); }

void Terminal::WriteTake(std::string& bytes) {
  if (w_.empty()) {
    // With nothing buffered, the frame's storage is taken and bytes receives w_'s empty buffer
    // with its capacity, for reuse.
    w_.swap(bytes);
  } else {
    w_.append(bytes);
  }
  bytes.clear();
}

sys::Status Terminal::Flush() {
  // Continued after a stop: the title went back to the user's; ours again.
  if (retitle_.exchange(false)) w_.insert(0, title_);
  if (w_.empty()) return sys::Ok();
  // Without a sink the bytes are dropped; the buffer is cleared even on error, so failed bytes are
  // never resent.
  sys::Status st = sink_ ? sink_(w_) : sys::Ok();
  w_.clear();
  return st;
}

}  // namespace kiv::term
