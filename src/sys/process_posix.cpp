/*
 * Starts programs with posix_spawnp, with standard input, output and error opened on /dev/null, a
 * new session, and default handling for SIGPIPE, SIGINT and SIGQUIT. spawn puts the program name
 * first in the argument vector and returns the child's pid or a PathError. run hands each child
 * straight to a detached thread that blocks in waitpid. runChecked first polls with WNOHANG under
 * a growing pause, and hands the child to that thread only if it outlives the wait. ProcessAlive
 * probes a pid with signal 0.
 */
#include "sys/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

// The environment table of the C runtime; passing it to posix_spawnp gives the child this
// process's environment.
extern char** environ;

namespace kiv::sys {

namespace {

Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptor 0 opens read-only and 1 and 2 write-only, so a program that reads gets end of file
  // at once and its output is discarded.
  for (int fd = 0; fd < 3; ++fd) {
    posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Our own SIGPIPE is ignored and an ignored signal survives exec; the
  // program gets default dispositions, an empty mask and its own session so
  // a terminal hang-up or Ctrl+C aimed at us does not reach it.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argStore;
  argStore.reserve(args.size() + 1);
  argStore.push_back(program);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of argStore, so argStore must stay alive and unchanged until
  // posix_spawnp returns.
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number instead of setting errno, so rc is the cause.
  if (rc != 0) return PathError("exec", program, rc);
  return pid;
}

void reapLater(pid_t pid) {
  std::thread([pid] {
    // Retries only on EINTR; any other failure, such as the child already reaped elsewhere, ends
    // the thread.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

Status run(const std::string& program, const std::vector<std::string>& args) {
  auto pid = spawn(program, args);
  if (!pid) return pid.error();
  reapLater(*pid);
  return Ok();
}

Status runChecked(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds wait) {
  auto pid = spawn(program, args);
  if (!pid) return pid.error();
  auto end = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(*pid, &status, WNOHANG);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Ok();  // someone else reaped it: nothing more to learn
    if (got == *pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Ok();
      if (WIFEXITED(status)) return Error(program + " failed with exit status " + std::to_string(WEXITSTATUS(status)));
      return Error(program + " was ended by signal " + std::to_string(WTERMSIG(status)));
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(pause);
    // Pauses run 1, 2, 4, 8 and 16 ms, then stay at 20 ms, so a quick program is seen within a few
    // milliseconds while a slow one costs few wake-ups.
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  reapLater(*pid);
  return Ok();
}

int64_t ProcessId() { return static_cast<int64_t>(::getpid()); }

bool ProcessAlive(int64_t pid) {
  // Zero and negative values are refused because kill treats them as process groups; a value that
  // does not fit in pid_t is refused too.
  if (pid <= 0 || pid != static_cast<pid_t>(pid)) return false;
  // A process of another user exists too, it only refuses the signal.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace kiv::sys
