#include "sys/clipboard_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace kiv::sys {

namespace {

// The longest a clipboard tool may take before we stop waiting for it.
constexpr auto kToolTimeout = std::chrono::milliseconds(1000);
// Pasting more than this is cut here.
constexpr size_t kPasteCap = size_t{64} << 20;

struct Tool {
  std::string path;
  std::vector<std::string> args;
};

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The full path of an executable named name on the search path.
std::optional<std::string> lookPath(const std::string& name) {
  const char* p = std::getenv("PATH");
  std::string_view path = p ? p : "";
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string_view::npos) j = path.size();
    std::string dir(path.substr(i, j - i));
    i = j + 1;
    if (dir.empty()) continue;  // never the working folder
    std::string full = dir + "/" + name;
    struct stat st;
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return full;
  }
  return std::nullopt;
}

// The first clipboard tool present for the session we run in.
std::optional<Tool> findTool(bool paste) {
  struct Candidate {
    const char* display;  // environment variable that says the session has it
    const char* name;
    std::vector<std::string> copyArgs, pasteArgs;
  };
  static const Candidate kCandidates[] = {
      {"WAYLAND_DISPLAY", "wl-copy", {}, {}},
      {"DISPLAY", "xclip", {"-selection", "clipboard", "-in"}, {"-selection", "clipboard", "-out"}},
      {"DISPLAY", "xsel", {"--clipboard", "--input"}, {"--clipboard", "--output"}},
#ifdef __APPLE__
      {nullptr, "pbcopy", {}, {}},
#endif
  };
  for (const auto& c : kCandidates) {
    if (c.display && !envSet(c.display)) continue;
    std::string name = c.name;
    if (paste) {
      if (name == "wl-copy") name = "wl-paste";
      if (name == "pbcopy") name = "pbpaste";
    }
    auto full = lookPath(name);
    if (!full) continue;
    Tool t{*full, paste ? c.pasteArgs : c.copyArgs};
    if (name == "wl-paste") t.args = {"--no-newline", "--type", "text/plain"};
    return t;
  }
  return std::nullopt;
}

// Starts a tool with one end of a pipe as its standard input (forInput) or
// output; the other streams go to /dev/null. Returns the pid and our end.
std::optional<std::pair<pid_t, int>> startTool(const Tool& t, bool forInput) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return std::nullopt;
  int childEnd = forInput ? p[0] : p[1], ourEnd = forInput ? p[1] : p[0];
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, childEnd, forInput ? 0 : 1);
  posix_spawn_file_actions_addopen(&fa, forInput ? 1 : 0, "/dev/null", forInput ? O_WRONLY : O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> store{t.path};
  store.insert(store.end(), t.args.begin(), t.args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, t.path.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(childEnd);
  if (rc != 0) {
    ::close(ourEnd);
    return std::nullopt;
  }
  ::fcntl(ourEnd, F_SETFL, ::fcntl(ourEnd, F_GETFL) | O_NONBLOCK);
  return std::make_pair(pid, ourEnd);
}

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for pid until the deadline. A tool still running then is killed when
// kill is set, and left to a background reaper either way. Returns its exit
// status when it ended in time.
std::optional<int> finish(pid_t pid, Clock::time_point deadline, bool kill) {
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (msLeft(deadline) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (kill) ::kill(pid, SIGKILL);
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

void copyWithTool(std::string_view text) {
  auto tool = findTool(false);
  if (!tool) return;
  auto started = startTool(*tool, true);
  if (!started) return;
  auto [pid, fd] = *started;
  auto deadline = Clock::now() + kToolTimeout;
  while (!text.empty()) {
    pollfd pfd{fd, POLLOUT, 0};
    int n = ::poll(&pfd, 1, msLeft(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ssize_t w = ::write(fd, text.data(), text.size());
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    text.remove_prefix(static_cast<size_t>(w));
  }
  ::close(fd);
  // X11 tools stay behind as the selection's owner (in a child of their
  // own); waiting for the first process keeps a paste right after a copy
  // from racing it.
  finish(pid, deadline, !text.empty());
}

std::optional<std::string> pasteWithTool() {
  auto tool = findTool(true);
  if (!tool) return std::nullopt;
  auto started = startTool(*tool, false);
  if (!started) return std::nullopt;
  auto [pid, fd] = *started;
  auto deadline = Clock::now() + kToolTimeout;
  std::string out;
  bool complete = false;
  char buf[65536];
  while (out.size() < kPasteCap) {
    pollfd pfd{fd, POLLIN, 0};
    int n = ::poll(&pfd, 1, msLeft(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ssize_t r = ::read(fd, buf, std::min(sizeof buf, kPasteCap - out.size()));
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (r == 0) {
      complete = true;
      break;
    }
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  bool capped = out.size() >= kPasteCap;
  auto status = finish(pid, complete ? deadline : Clock::now(), true);
  if (capped) return out;  // cut at the cap, as documented
  if (!complete || !status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return out;
}

}  // namespace

void systemCopy(std::string_view text) { copyWithTool(text); }

std::optional<std::string> systemPaste() { return pasteWithTool(); }

}  // namespace kiv::sys
