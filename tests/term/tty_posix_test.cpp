// The POSIX terminal on a pseudo-terminal: what it writes, what it reads and
// what it leaves behind.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "sys/cleanup.h"
#include "term/screen.h"
#include "term/tty.h"

namespace kiv::term {
namespace {

using namespace std::chrono_literals;

struct Pty {
  int master = -1, slave = -1;
  std::string name;

  Pty() {
    char buf[256];
    struct winsize ws = {};
    ws.ws_col = 100;
    ws.ws_row = 30;
    if (::openpty(&master, &slave, buf, nullptr, &ws) == 0) name = buf;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  // Everything the terminal wrote, read until `needle` shows up or a second
  // passes without it.
  std::string readUntil(std::string_view needle) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (got.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      struct pollfd p = {master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // Whatever is waiting right now.
  std::string drain() {
    std::string got;
    for (;;) {
      struct pollfd p = {master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) return got;
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return got;
      got.append(buf, static_cast<size_t>(n));
    }
  }
  void type(std::string_view bytes) { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
};

bool sameTermios(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

std::string next(Terminal& t) {
  auto e = t.WaitEvent(2000ms);
  return e ? Describe(*e) : "(nothing)";
}

const std::string kEnter = "\x1b[?1049h\x1b[?25l\x1b[?2004h\x1b[?1004h";
const std::string kLeave = "\x1b[?1004l\x1b[?2004l\x1b[?25h\x1b[0m\x1b[?1049l";
const std::string kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
const std::string kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

TEST(TerminalPosix, RunsOnAPseudoTerminalAndRestoresIt) {
  Pty pty;
  ASSERT_FALSE(pty.name.empty());
  struct termios before;
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  struct sigaction termBefore;
  ::sigaction(SIGTERM, nullptr, &termBefore);

  auto opened = Terminal::Open(pty.name);
  ASSERT_TRUE(opened.ok()) << opened.error().Message();
  Terminal& t = **opened;
  EXPECT_EQ(t.Size(), (std::pair{100, 30}));
  EXPECT_EQ(pty.drain(), "");  // opening changes nothing

  ASSERT_TRUE(t.Start().ok());
  EXPECT_EQ(pty.readUntil(kEnter), "\x1b[22;0t" + kEnter);  // the user's title saved first
  struct termios raw;
  ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);

  pty.type("a\x03\x1b[A\r");  // Ctrl+C is a key, not a signal
  EXPECT_EQ(next(t), "rune 'a'");
  EXPECT_EQ(next(t), "key ^C");
  EXPECT_EQ(next(t), "key up");
  EXPECT_EQ(next(t), "key enter");
  pty.type("\x1b");
  EXPECT_EQ(next(t), "key esc");

  // Mouse reports are dropped until capture is on.
  pty.type("\x1b[<0;1;1M" "b");
  EXPECT_EQ(next(t), "rune 'b'");
  t.SetMouse(true);
  ASSERT_TRUE(t.Flush().ok());
  EXPECT_EQ(pty.readUntil(kMouseOn), kMouseOn);
  pty.type("\x1b[<0;3;2M");
  EXPECT_EQ(next(t), "mouse press left 2,1");
  // Motion with no button held only while hover is asked for, even from a
  // terminal that sends it anyway; a drag always.
  pty.type("\x1b[<35;4;2M" "\x1b[<32;5;2M");
  EXPECT_EQ(next(t), "mouse motion left 4,1");
  t.SetMouseHover(true);
  ASSERT_TRUE(t.Flush().ok());
  EXPECT_EQ(pty.readUntil("\x1b[?1003h"), "\x1b[?1003h");
  pty.type("\x1b[<35;6;2M");
  EXPECT_EQ(next(t), "mouse motion none 5,1");
  t.SetMouseHover(false);
  ASSERT_TRUE(t.Flush().ok());
  EXPECT_EQ(pty.readUntil("\x1b[?1003l"), "\x1b[?1003l");
  pty.type("\x1b[<35;7;2M" "c");
  EXPECT_EQ(next(t), "rune 'c'");
  t.SetMouseHover(true);  // on at the way out: Stop turns it off with the rest

  struct winsize ws = {};
  ws.ws_col = 120;
  ws.ws_row = 40;
  ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  ::kill(::getpid(), SIGWINCH);  // the pty is not our controlling terminal
  EXPECT_EQ(next(t), "resize 120x40");
  EXPECT_EQ(t.Size(), (std::pair{120, 40}));

  // Closing a terminal sends its hang-up twice: the repeat must not end the
  // process while it keeps unsaved text.
  ::kill(::getpid(), SIGTERM);
  EXPECT_EQ(next(t), "quit " + std::to_string(SIGTERM));
  EXPECT_EQ(QuitSignal(), SIGTERM);
  ::kill(::getpid(), SIGHUP);
  ::kill(::getpid(), SIGQUIT);
  EXPECT_FALSE(t.WaitEvent(50ms).has_value());

  t.ShowCursor(0, 0, CursorBar);
  t.Stop();
  std::string out = pty.readUntil(kLeave + "\x1b[23;0t");
  EXPECT_NE(out.find(kMouseOff + "\x1b[0 q" + kLeave + "\x1b[23;0t"), std::string::npos) << out;
  struct termios after;
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(sameTermios(before, after));
  // Asked to end, the process stays deaf to further requests on its way out.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction after;
    ::sigaction(sig, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << sig;
  }
  ::sigaction(SIGTERM, &termBefore, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT}) ::signal(sig, SIG_DFL);

  t.Stop();  // a second stop writes nothing and changes nothing
  EXPECT_EQ(pty.drain(), "");
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(sameTermios(before, after));
  EXPECT_FALSE(t.WaitEvent(10ms).has_value());
  EXPECT_TRUE(t.EventsClosed());
}

TEST(TerminalPosix, StopWithoutStartWritesNothing) {
  Pty pty;
  auto t = Terminal::Open(pty.name);
  ASSERT_TRUE(t.ok());
  (*t)->Stop();
  t->reset();
  EXPECT_EQ(pty.drain(), "");
}

TEST(TerminalPosix, OpenFailsOnMissingDevice) {
  auto t = Terminal::Open("/nonexistent/tty");
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().Message(), "open /nonexistent/tty: no such file or directory");
  auto notTty = Terminal::Open("/dev/null");
  ASSERT_FALSE(notTty.ok());
}

TEST(TerminalPosix, HangupBecomesAnErrorEvent) {
  Pty pty;
  auto t = Terminal::Open(pty.name);
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE((*t)->Start().ok());
  pty.readUntil(kEnter);
  ::close(pty.master);
  pty.master = -1;
  auto e = (*t)->WaitEvent(2000ms);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->Kind, EventError);
  (*t)->Stop();
}

TEST(TerminalPosix, CrashRestoresTerminalAndRemovesTemporaryFiles) {
  Pty pty;
  struct termios before;
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  char tmp[] = "/tmp/kiv-term-crash-XXXXXX";
  int fd = ::mkstemp(tmp);
  ASSERT_GE(fd, 0);
  ::close(fd);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sys::RemoveOnSignal(tmp);
    auto t = Terminal::Open(pty.name);
    if (!t.ok() || !(*t)->Start().ok()) ::_exit(3);
    (*t)->SetMouse(true);
    (void)(*t)->Flush();
    ::abort();
  }
  int status = 0;
  std::string out = pty.readUntil(kLeave + "\x1b[23;0t");
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(out.find(kMouseOff), std::string::npos);
  EXPECT_NE(out.find(kLeave), std::string::npos);
  struct termios after;
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(sameTermios(before, after));
  EXPECT_NE(::access(tmp, F_OK), 0);
  ::unlink(tmp);
}

std::string stty(const std::string& device) {
  std::string out;
  FILE* p = ::popen(("stty -g -F " + device + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(TerminalPosix, StopAndContinueGiveTheTerminalBackAndRedraw) {
  Pty pty;
  const std::string cooked = stty(pty.name);
  ASSERT_FALSE(cooked.empty());
  struct termios before;
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A process group of its own inside our session, as a shell's job is:
    // one that a stop really stops.
    ::setpgid(0, 0);
    auto t = Terminal::Open(pty.name);
    if (!t.ok() || !(*t)->Start().ok()) ::_exit(3);
    Terminal& term = **t;
    term.SetMouse(true);
    term.SetTitle("doc");
    auto scr = NewScreen(term);
    auto frame = [&] {
      scr->SetString(0, 0, "hello", Style{});
      scr->Show();
    };
    frame();
    // Every resize event draws a frame; a key ends the run.
    for (;;) {
      auto e = term.WaitEvent(10000ms);
      if (!e) ::_exit(4);
      if (e->Kind == EventKey) break;
      if (e->Kind != EventResize) continue;
      scr->Resize(e->Cols, e->Rows);
      frame();
    }
    term.Stop();
    ::_exit(0);
  }
  std::string out = pty.readUntil("hello");
  ASSERT_NE(out.find("hello"), std::string::npos) << out;

  // SIGTSTP: the terminal as the user had it, then stopped.
  ::kill(pid, SIGTSTP);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  out = pty.readUntil(kLeave + "\x1b[23;0t");
  EXPECT_NE(out.find(kMouseOff + "\x1b[0 q" + kLeave + "\x1b[23;0t"), std::string::npos) << out;
  EXPECT_EQ(stty(pty.name), cooked);
  struct termios stopped;
  ASSERT_EQ(::tcgetattr(pty.slave, &stopped), 0);
  EXPECT_TRUE(sameTermios(before, stopped));

  // SIGCONT: raw mode, the alternate screen, the mouse and the title back,
  // and the whole screen drawn again.
  ::kill(pid, SIGCONT);
  out = pty.readUntil("hello");
  size_t enter = out.find("\x1b[22;0t" + kEnter + kMouseOn);
  EXPECT_NE(enter, std::string::npos) << out;
  EXPECT_GT(out.find("hello"), enter) << out;
  EXPECT_NE(out.find("\x1b]0;doc\x07"), std::string::npos) << out;
  struct termios raw;
  ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_NE(stty(pty.name), cooked);

  // SIGSTOP gives no warning; the shell may cook the terminal meanwhile.
  // SIGCONT takes it back and redraws.
  ::kill(pid, SIGSTOP);
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &before), 0);
  ::kill(pid, SIGCONT);
  out = pty.readUntil("hello");
  EXPECT_NE(out.find("hello"), std::string::npos) << out;
  ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);

  pty.type("q");
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct termios after;
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(sameTermios(before, after));
}

}  // namespace
}  // namespace kiv::term
