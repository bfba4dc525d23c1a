// The terminal on POSIX systems: termios raw mode on /dev/tty, a reader task
// that polls the terminal and a wake-up pipe, and signal handlers that put
// the terminal back on every way out.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sys/cleanup.h"
#include "term/input.h"
#include "term/sequences.h"
#include "term/tty.h"

namespace kiv::term {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr char kWakeStop = 'S';
constexpr char kWakeResize = 'W';
// Continued after a stop: measure again and have everything redrawn.
constexpr char kWakeRedraw = 'C';

// What a signal handler needs to restore the terminal. Written only while no
// handler of ours is installed; read by the handlers with plain system calls.
struct SignalState {
  std::atomic<int> tty{-1};  // the terminal to restore; -1 once restored
  std::atomic<int> wake{-1};  // write end of the reader's wake-up pipe
  std::atomic<bool> quitPending{false};
  struct termios saved;
  char leave[160];
  size_t leaveLen = 0;
  // What a stop undoes and a continue puts back.
  struct termios raw;
  char enter[96];
  size_t enterLen = 0;
  std::atomic<const std::atomic<bool>*> mouse{nullptr};
  std::atomic<const std::atomic<bool>*> hover{nullptr};
  std::atomic<bool> suspended{false};
};

SignalState sigState;
std::atomic<bool> terminalActive{false};

// Restores the terminal with async-signal-safe calls only, at most once.
void emergencyRestore() {
  int fd = sigState.tty.exchange(-1);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, sigState.leave, sigState.leaveLen);
  (void)ignored;
  ::tcsetattr(fd, TCSANOW, &sigState.saved);
}

void dieBy(int sig) {
  emergencyRestore();
  sys::RunSignalCleanups();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void wake(char c) {
  int fd = sigState.wake.load();
  if (fd < 0) return;
  int saved = errno;
  ssize_t ignored = ::write(fd, &c, 1);
  (void)ignored;
  errno = saved;
}

void onWinch(int) { wake(kWakeResize); }

// The first request to end becomes an event the application acts on by
// keeping unsaved text in recovery files. Later ones are ignored: closing a
// terminal sends its hang-up twice, and the second must not end the process
// half-way through those files.
void onQuit(int sig) {
  if (sigState.quitPending.exchange(true)) return;
  NoteQuitSignal(sig);
  wake(static_cast<char>(sig));
}

void onCrash(int sig) { dieBy(sig); }

void writeRaw(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, bytes, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;
    bytes += k;
    n -= static_cast<size_t>(k);
  }
}

// Raw mode, the alternate screen and the modes we use, back after a stop;
// the reader then has the application redraw everything. After a stop we
// did not see coming (a SIGSTOP from outside) the screen is still ours, but
// the shell may have put the terminal back in cooked mode.
void resume() {
  int fd = sigState.tty.load();
  if (fd < 0) return;
  ::tcsetattr(fd, TCSANOW, &sigState.raw);
  if (sigState.suspended.exchange(false)) {
    writeRaw(fd, sigState.enter, sigState.enterLen);
    const std::atomic<bool>* mouse = sigState.mouse.load();
    if (mouse && mouse->load()) {
      writeRaw(fd, seq::kMouseOn.data(), seq::kMouseOn.size());
      const std::atomic<bool>* hover = sigState.hover.load();
      if (hover && hover->load()) writeRaw(fd, seq::kMouseHoverOn.data(), seq::kMouseHoverOn.size());
    }
  }
  wake(kWakeRedraw);
}

// Leaves the terminal exactly as on quit and stops; SIGCONT takes it back.
// The stop is SIGSTOP, which no process group ignores: a SIGTSTP of our own
// would be dropped in an orphaned group (kiv started straight from a
// terminal multiplexer) and leave us running on a cooked terminal.
void onTstp(int) {
  int savedErrno = errno;
  int fd = sigState.tty.load();
  if (fd >= 0 && !sigState.suspended.exchange(true)) {
    writeRaw(fd, sigState.leave, sigState.leaveLen);
    ::tcsetattr(fd, TCSADRAIN, &sigState.saved);
  }
  ::kill(::getpid(), SIGSTOP);
  errno = savedErrno;
}

void onCont(int) {
  int savedErrno = errno;
  resume();
  errno = savedErrno;
}

bool decideTruecolor() {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string_view(v ? v : "");
  };
  std::string_view colorterm = env("COLORTERM"), term = env("TERM");
  if (colorterm == "truecolor" || colorterm == "24bit") return true;
  if (term.find("truecolor") != std::string_view::npos || term.find("24bit") != std::string_view::npos ||
      term.find("-direct") != std::string_view::npos) {
    return true;
  }
  for (std::string_view known : {"xterm-kitty", "alacritty", "foot", "wezterm", "xterm-ghostty", "contour"}) {
    if (term.substr(0, known.size()) == known) return true;
  }
  return false;
}

bool measure(int fd, int& cols, int& rows) {
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

sys::Status writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd p = {fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return sys::Wrap("cannot write to the terminal", sys::Error(sys::ErrnoText(errno), errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return sys::Ok();
}

}  // namespace

struct Terminal::Platform {
  std::string device;
  int fd = -1;
  struct termios saved;
  bool eraseIsCtrlH = false;
  int wakeRead = -1, wakeWrite = -1;
  std::vector<std::pair<int, struct sigaction>> oldActions;
};

Terminal::Terminal() = default;

Terminal::~Terminal() {
  Stop();
  if (plat_ && plat_->fd >= 0) ::close(plat_->fd);
}

sys::Result<std::unique_ptr<Terminal>> Terminal::New() { return Open("/dev/tty"); }

sys::Result<std::unique_ptr<Terminal>> Terminal::Open(const std::string& device) {
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return sys::PathError("open", device, errno);
  if (!::isatty(fd)) {
    ::close(fd);
    return sys::PathError("open", device, ENOTTY);
  }
  std::unique_ptr<Terminal> t(new Terminal());
  t->plat_ = std::make_unique<Platform>();
  t->plat_->device = device;
  t->plat_->fd = fd;
  t->truecolor_ = decideTruecolor();
  t->sink_ = [fd](std::string_view b) { return writeAll(fd, b); };
  if (!measure(fd, t->cols_, t->rows_)) {
    t->cols_ = 80;
    t->rows_ = 24;
  }
  return t;
}

sys::Status Terminal::platformStart() {
  Platform& p = *plat_;
  if (p.fd < 0) return sys::Error("the terminal is closed");
  if (terminalActive.exchange(true)) return sys::Error("another terminal is already running");
  if (::tcgetattr(p.fd, &p.saved) != 0) {
    terminalActive = false;
    return sys::PathError("tcgetattr", p.device, errno);
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    terminalActive = false;
    return sys::Wrap("cannot create the wake-up pipe", sys::Error(sys::ErrnoText(errno), errno));
  }
  struct termios raw = p.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(p.fd, TCSANOW, &raw) != 0) {
    int err = errno;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    terminalActive = false;
    return sys::PathError("tcsetattr", p.device, err);
  }
  p.eraseIsCtrlH = p.saved.c_cc[VERASE] == 0x08;
  p.wakeRead = pipeFds[0];
  p.wakeWrite = pipeFds[1];

  // The crash path writes everything that might be on, whatever the state.
  std::string leave;
  leave += seq::kMouseOff;
  leave += seq::kShapeReset;
  leave += seq::kLeave;
  leave += seq::kTitlePop;
  static_assert(sizeof sigState.leave >= seq::kMouseOff.size() + seq::kShapeReset.size() + seq::kLeave.size() +
                                            seq::kTitlePop.size());
  std::memcpy(sigState.leave, leave.data(), leave.size());
  sigState.leaveLen = leave.size();
  sigState.saved = p.saved;
  sigState.raw = raw;
  std::string enter;
  enter += seq::kTitlePush;
  enter += seq::kEnter;
  static_assert(sizeof sigState.enter >= seq::kTitlePush.size() + seq::kEnter.size());
  std::memcpy(sigState.enter, enter.data(), enter.size());
  sigState.enterLen = enter.size();
  sigState.mouse = &mouseOn_;
  sigState.hover = &hover_;
  sigState.suspended = false;
  sigState.quitPending = false;
  sigState.wake = p.wakeWrite;
  sigState.tty = p.fd;

  auto install = [&](int sig, void (*handler)(int)) {
    struct sigaction sa, old;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (::sigaction(sig, &sa, &old) == 0) p.oldActions.emplace_back(sig, old);
  };
  install(SIGWINCH, onWinch);
  install(SIGTSTP, onTstp);
  install(SIGCONT, onCont);
  for (int sig : kQuitSignals) install(sig, onQuit);
  for (int sig : kCrashSignals) install(sig, onCrash);
  install(SIGPIPE, SIG_IGN);
  return sys::Ok();
}

void Terminal::platformWake() {
  char c = kWakeStop;
  ssize_t ignored = ::write(plat_->wakeWrite, &c, 1);
  (void)ignored;
}

void Terminal::platformStop() {
  Platform& p = *plat_;
  // From here no handler may touch the terminal: take it away from them
  // before putting the old handlers back.
  sigState.tty = -1;
  sigState.wake = -1;
  sigState.mouse = nullptr;
  sigState.hover = nullptr;
  for (auto it = p.oldActions.rbegin(); it != p.oldActions.rend(); ++it) ::sigaction(it->first, &it->second, nullptr);
  p.oldActions.clear();
  // Asked to end, the process is on its way out: it reports what it kept
  // and exits without another signal cutting that short.
  if (sigState.quitPending.load()) {
    for (int sig : kQuitSignals) ::signal(sig, SIG_IGN);
  }
  ::tcsetattr(p.fd, TCSANOW, &p.saved);
  ::close(p.wakeRead);
  ::close(p.wakeWrite);
  p.wakeRead = p.wakeWrite = -1;
  ::close(p.fd);
  p.fd = -1;
  terminalActive = false;
}

void Terminal::reader() {
  Platform& p = *plat_;
  ByteDecoder dec(p.eraseIsCtrlH);
  std::vector<Event> evs;
  std::array<char, 4096> buf;
  auto deliver = [&] {
    for (Event& e : evs) send(std::move(e));
    evs.clear();
  };
  auto fail = [&](sys::Error err) {
    if (stop_) return;
    Event e;
    e.Kind = EventError;
    e.Err = std::move(err);
    send(std::move(e));
  };
  while (!stop_) {
    struct pollfd fds[2] = {{p.fd, POLLIN, 0}, {p.wakeRead, POLLIN, 0}};
    int n = ::poll(fds, 2, dec.Pending() ? kEscWaitMs : -1);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      fail(sys::Wrap("cannot wait for input", sys::Error(sys::ErrnoText(errno), errno)));
      return;
    }
    if (n == 0) {
      dec.Timeout(evs);
      deliver();
      continue;
    }
    if (fds[1].revents & POLLIN) {
      char wakes[64];
      ssize_t k;
      while ((k = ::read(p.wakeRead, wakes, sizeof wakes)) > 0) {
        for (ssize_t i = 0; i < k; i++) {
          char w = wakes[i];
          if (w == kWakeStop) return;
          if (w == kWakeResize || w == kWakeRedraw) {
            if (w == kWakeRedraw) retitle_ = true;
            int cols, rows;
            if (!measure(p.fd, cols, rows)) continue;
            {
              std::lock_guard lock(mu_);
              cols_ = cols;
              rows_ = rows;
            }
            Event e;
            e.Kind = EventResize;
            e.Cols = cols;
            e.Rows = rows;
            send(std::move(e));
          } else {
            Event e;
            e.Kind = EventQuit;
            e.Signal = static_cast<unsigned char>(w);
            send(std::move(e));
          }
        }
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      ssize_t k = ::read(p.fd, buf.data(), buf.size());
      if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (k < 0) {
        fail(sys::PathError("read", p.device, errno));
        return;
      }
      if (k == 0) {
        fail(sys::Error("the terminal was closed"));
        return;
      }
      dec.Feed(std::string_view(buf.data(), static_cast<size_t>(k)), evs);
      deliver();
    }
  }
}

}  // namespace kiv::term
