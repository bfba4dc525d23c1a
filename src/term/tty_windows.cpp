// The terminal on the Windows console: the console's own input records,
// console modes and UTF-8 code pages, output as VT sequences.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <vector>

#include "sys/cleanup.h"

#include "term/input.h"
#include "term/sequences.h"
#include "term/tty.h"

namespace kiv::term {

namespace {

// GetLastError is read first, before any other call can change it.
sys::Error lastError(const char* what) {
  DWORD code = GetLastError();
  char buf[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof buf, nullptr);
  std::string msg(buf, n);
  // Trailing line breaks, periods and spaces are removed and ASCII letters lowered, so "Access is
  // denied.\r\n" becomes "access is denied".
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == '.' || msg.back() == ' ')) {
    msg.pop_back();
  }
  for (char& c : msg) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // FormatMessageA returns 0 characters when it finds no text for the code.
  if (msg.empty()) msg = "error " + std::to_string(code);
  return sys::Wrap(what, sys::Error(msg, static_cast<int>(code)));
}

HANDLE openConsole(const wchar_t* name) {
  // Opened by name with shared read and write, so the console stays usable by others; failure
  // gives INVALID_HANDLE_VALUE.
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

// The visible window, not the screen buffer.
bool measure(HANDLE out, int& cols, int& rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return false;
  // srWindow bounds are inclusive: Left 0 and Right 119 give 120 columns. A negative span falls
  // back to 80 by 24.
  int dx = info.srWindow.Right - info.srWindow.Left;
  int dy = info.srWindow.Bottom - info.srWindow.Top;
  cols = dx < 0 ? 80 : dx + 1;
  rows = dy < 0 ? 24 : dy + 1;
  return true;
}

ConsoleRecord convert(const INPUT_RECORD& in) {
  // Only the fields of the record's own type are copied; the rest keep ConsoleRecord's defaults.
  ConsoleRecord r;
  r.EventType = in.EventType;
  switch (in.EventType) {
    case KEY_EVENT: {
      const KEY_EVENT_RECORD& k = in.Event.KeyEvent;
      r.KeyDown = k.bKeyDown != 0;
      r.RepeatCount = k.wRepeatCount;
      r.VirtualKeyCode = k.wVirtualKeyCode;
      r.Char = static_cast<char16_t>(k.uChar.UnicodeChar);
      r.ControlKeyState = k.dwControlKeyState;
      break;
    }
    case MOUSE_EVENT: {
      const MOUSE_EVENT_RECORD& m = in.Event.MouseEvent;
      r.X = m.dwMousePosition.X;
      r.Y = m.dwMousePosition.Y;
      r.ButtonState = m.dwButtonState;
      r.ControlKeyState = m.dwControlKeyState;
      r.EventFlags = m.dwEventFlags;
      break;
    }
    case FOCUS_EVENT:
      r.SetFocus = in.Event.FocusEvent.bSetFocus != 0;
      break;
    default:
      break;
  }
  return r;
}

sys::Status writeAll(HANDLE out, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    // At most 1 MiB per call, so the length always fits a DWORD; the loop continues after partial
    // writes.
    DWORD chunk = bytes.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(out, bytes.data(), chunk, &n, nullptr)) return lastError("cannot write to the terminal");
    bytes.remove_prefix(n);
  }
  return sys::Ok();
}

// What the crash and console-control handlers need to put the console back.
// Written only while none of our handlers is installed.
struct Emergency {
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
  DWORD savedIn = 0, savedOut = 0;
  UINT savedInCP = 0, savedOutCP = 0;
  HANDLE quit = nullptr;     // raised by a control event: the reader sends EventQuit
  HANDLE stopped = nullptr;  // raised once the terminal stopped
  // The control event type, passed to the reader for its EventQuit.
  std::atomic<DWORD> control{0};
  // True from the end of platformStart until platformStop; the exchange in emergencyRestore makes
  // it the one-time token.
  std::atomic<bool> armed{false};
};

Emergency emergency;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
void (*previousAbort)(int) = SIG_DFL;

// Puts the console back, at most once, with plain system calls.
void emergencyRestore() {
  // The first caller restores; later callers, and any caller after platformStop cleared armed,
  // return at once.
  if (!emergency.armed.exchange(false)) return;
  // Turns off everything that might be on, whatever state the terminal is in.
  std::string leave;
  leave += seq::kMouseOff;
  leave += seq::kShapeReset;
  leave += seq::kLeave;
  leave += seq::kTitlePop;
  DWORD n = 0;
  WriteFile(emergency.out, leave.data(), static_cast<DWORD>(leave.size()), &n, nullptr);
  // A saved code page of 0 means the query failed at start, so that page was never changed.
  if (emergency.savedOutCP != 0) SetConsoleOutputCP(emergency.savedOutCP);
  if (emergency.savedInCP != 0) SetConsoleCP(emergency.savedInCP);
  SetConsoleMode(emergency.in, emergency.savedIn);
  SetConsoleMode(emergency.out, emergency.savedOut);
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* info) {
  emergencyRestore();
  sys::RunSignalCleanups();
  // Chains to the filter that was installed before, or lets the search continue to the default
  // handling.
  return previousFilter ? previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int sig) {
  emergencyRestore();
  sys::RunSignalCleanups();
  // The previous handler is put back and the signal raised again, so the abort goes on as it would
  // have.
  std::signal(sig, previousAbort);
  std::raise(sig);
}

// Ctrl+Break, the console window closing, logging off or shutting down: the
// application winds down as for a quit it cannot refuse (its unsaved text
// is written somewhere safe) while Windows waits for this handler; the
// process ends when it returns.
BOOL WINAPI onControl(DWORD type) {
  // FALSE hands the event to the next handler when the console is not ours or was never set up.
  if (!emergency.armed.load() || !emergency.quit) return FALSE;
  emergency.control = type;
  SetEvent(emergency.quit);
  // Windows gives a closing console five seconds.
  if (WaitForSingleObject(emergency.stopped, 4500) != WAIT_OBJECT_0) emergencyRestore();
  // TRUE marks the event handled; the process ends after this returns.
  return TRUE;
}

}  // namespace

struct Terminal::Platform {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE stopEvent = nullptr;
  DWORD savedIn = 0, savedOut = 0;
  UINT savedInCP = 0, savedOutCP = 0;
  // Keeps platformStop from restoring the modes twice for one start.
  bool restored = false;
};

Terminal::Terminal() = default;

Terminal::~Terminal() {
  Stop();
  if (plat_) {
    if (plat_->in != INVALID_HANDLE_VALUE) CloseHandle(plat_->in);
    // The output handle is closed only when it differs from the input one.
    if (plat_->out != INVALID_HANDLE_VALUE && plat_->out != plat_->in) CloseHandle(plat_->out);
    if (plat_->stopEvent) CloseHandle(plat_->stopEvent);
  }
}

sys::Result<std::unique_ptr<Terminal>> Terminal::New() {
  HANDLE in = openConsole(L"CONIN$");
  if (in == INVALID_HANDLE_VALUE) return lastError("open CONIN$");
  HANDLE out = openConsole(L"CONOUT$");
  if (out == INVALID_HANDLE_VALUE) {
    // The error is taken before CloseHandle can change the last error.
    sys::Error err = lastError("open CONOUT$");
    CloseHandle(in);
    return err;
  }
  std::unique_ptr<Terminal> t(new Terminal());
  t->plat_ = std::make_unique<Platform>();
  t->plat_->in = in;
  t->plat_->out = out;
  // Manual-reset and initially clear: once set it stays set until the next start resets it.
  t->plat_->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Assumed here; platformStart clears it if VT processing cannot be enabled.
  t->truecolor_ = true;
  t->sink_ = [out](std::string_view b) { return writeAll(out, b); };
  if (!measure(out, t->cols_, t->rows_)) {
    t->cols_ = 80;
    t->rows_ = 24;
  }
  return t;
}

sys::Status Terminal::platformStart() {
  Platform& p = *plat_;
  if (p.in == INVALID_HANDLE_VALUE) return sys::Error("the terminal is closed");
  // Created once and kept across starts, since the control handler waits on them.
  if (!emergency.quit) emergency.quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!emergency.stopped) emergency.stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!p.stopEvent || !emergency.quit || !emergency.stopped) return sys::Error("cannot create the stop events");
  DWORD inMode = 0, outMode = 0;
  // These failures return before any mode is changed, leaving the console as found.
  if (!GetConsoleMode(p.in, &inMode)) return lastError("cannot read the input mode");
  if (!GetConsoleMode(p.out, &outMode)) return lastError("cannot read the output mode");
  p.savedIn = inMode;
  p.savedOut = outMode;
  // Ctrl+C arrives as a key, and the console's own selection is off so the
  // mouse reaches us.
  DWORD raw = inMode;
  // Without processed input, Ctrl+C arrives as a key; without quick edit, the console stops
  // selecting and mouse records reach the reader.
  raw &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_INSERT_MODE |
                             ENABLE_QUICK_EDIT_MODE | ENABLE_VIRTUAL_TERMINAL_INPUT);
  // Window input adds size records; extended flags are needed for the quick-edit change to take
  // effect.
  raw |= ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
  if (!SetConsoleMode(p.in, raw)) return lastError("cannot set the input mode");
  if (!SetConsoleMode(p.out, outMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                  DISABLE_NEWLINE_AUTO_RETURN)) {
    // Consoles that refuse VT processing still get processed output, but no 24-bit colour.
    SetConsoleMode(p.out, outMode | ENABLE_PROCESSED_OUTPUT);
    truecolor_ = false;
  }
  // A code page is saved only when the query succeeds; the restores test for 0 the same way.
  if (UINT cp = GetConsoleOutputCP(); cp != 0) {
    p.savedOutCP = cp;
    SetConsoleOutputCP(CP_UTF8);
  }
  if (UINT cp = GetConsoleCP(); cp != 0) {
    p.savedInCP = cp;
    SetConsoleCP(CP_UTF8);
  }
  // Cleared so platformStop restores again after this new start.
  p.restored = false;
  ResetEvent(p.stopEvent);

  // Both handler events are cleared so a quit from an earlier run is not delivered again.
  ResetEvent(emergency.quit);
  ResetEvent(emergency.stopped);
  emergency.in = p.in;
  emergency.out = p.out;
  emergency.savedIn = p.savedIn;
  emergency.savedOut = p.savedOut;
  emergency.savedInCP = p.savedInCP;
  emergency.savedOutCP = p.savedOutCP;
  // Armed only after every field is filled, and before the handlers are installed, so none sees
  // partial state.
  emergency.armed = true;
  previousFilter = SetUnhandledExceptionFilter(onCrash);
  previousAbort = std::signal(SIGABRT, onAbort);
  // SIG_ERR means the old handler is unknown; SIG_DFL is restored in its place.
  if (previousAbort == SIG_ERR) previousAbort = SIG_DFL;
  SetConsoleCtrlHandler(onControl, TRUE);
  return sys::Ok();
}

void Terminal::platformWake() { SetEvent(plat_->stopEvent); }

void Terminal::platformStop() {
  Platform& p = *plat_;
  // From here no handler may touch the console.
  emergency.armed = false;
  if (!p.restored) {
    p.restored = true;
    if (p.savedOutCP != 0) SetConsoleOutputCP(p.savedOutCP);
    if (p.savedInCP != 0) SetConsoleCP(p.savedInCP);
    SetConsoleMode(p.in, p.savedIn);
    SetConsoleMode(p.out, p.savedOut);
  }
  // A control handler waiting for us may now let the process end; it is
  // released before it is removed, which may wait for it.
  SetEvent(emergency.stopped);
  SetConsoleCtrlHandler(onControl, FALSE);
  SetUnhandledExceptionFilter(previousFilter);
  std::signal(SIGABRT, previousAbort);
  CloseHandle(p.in);
  if (p.out != p.in) CloseHandle(p.out);
  // With both handles invalid, the destructor skips them and a later platformStart reports the
  // terminal closed.
  p.in = p.out = INVALID_HANDLE_VALUE;
}

void Terminal::reader() {
  Platform& p = *plat_;
  RecordDecoder dec;
  std::vector<Event> evs;
  INPUT_RECORD recs[32];
  // Index 0 is input, 1 the stop event, 2 the quit event; the wait result is compared by these
  // positions.
  HANDLE waits[3] = {p.in, p.stopEvent, emergency.quit};
  auto fail = [&](sys::Error err) {
    if (stop_) return;
    Event e;
    e.Kind = EventError;
    e.Err = std::move(err);
    send(std::move(e));
  };
  while (!stop_) {
    // Waiting on the stop event as well lets Stop end the reader and join it.
    DWORD w = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
    // stop_ is checked too, since the wait reports the lowest ready index and input may mask the
    // stop event.
    if (w == WAIT_OBJECT_0 + 1 || stop_) return;
    if (w == WAIT_OBJECT_0 + 2) {
      // The event is manual-reset; without this the next wait would report the same quit again.
      ResetEvent(emergency.quit);
      Event e;
      e.Kind = EventQuit;
      // Signal carries the console control type here, not a signal number.
      e.Signal = static_cast<int>(emergency.control.load());
      send(std::move(e));
      continue;
    }
    // Anything else, such as a failed wait, ends the reader with an error event.
    if (w != WAIT_OBJECT_0) {
      fail(lastError("cannot wait for console input"));
      return;
    }
    DWORD n = 0;
    if (!ReadConsoleInputW(p.in, recs, 32, &n)) {
      fail(lastError("cannot read console input"));
      return;
    }
    for (DWORD i = 0; i < n; i++) {
      // Decode returns true for a size record; the visible window is then measured again and its
      // resize appended after the decoded events.
      if (dec.Decode(convert(recs[i]), mouseOn_, evs)) {
        int cols, rows;
        if (measure(p.out, cols, rows)) {
          {
            std::lock_guard lock(mu_);
            cols_ = cols;
            rows_ = rows;
          }
          Event e;
          e.Kind = EventResize;
          e.Cols = cols;
          e.Rows = rows;
          evs.push_back(std::move(e));
        }
      }
      // Events are sent after each record, so a resize reaches the queue in order with the keys
      // around it.
      for (Event& e : evs) send(std::move(e));
      evs.clear();
    }
  }
}

}  // namespace kiv::term
