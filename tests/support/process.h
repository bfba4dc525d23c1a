// Runs a program the way a user would and captures what it printed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Used to copy this process's environment into the child.
extern char** environ;

namespace kiv::testing {

struct Output {
  std::string out, err;
  int code = -1;  // exit code; 128 + signal when killed
};

// stdinData: what the program reads; nullopt gives it /dev/null.
// stdinPath: a file (or device) opened as its standard input instead.
// stdoutPath: a file (or device) for standard output instead of a pipe.
inline Output RunProgram(const std::vector<std::string>& args, std::optional<std::string> stdinData = std::nullopt,
                  const std::string& stdinPath = "", const std::string& stdoutPath = "",
                  const std::vector<std::string>& extraEnv = {}) {
  // Each pair is read end [0] and write end [1]; the child gets its ends through the spawn file
  // actions.
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) std::abort();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // stdinPath takes precedence over stdinData, which takes precedence over /dev/null.
  if (!stdinPath.empty()) {
    posix_spawn_file_actions_addopen(&fa, 0, stdinPath.c_str(), O_RDONLY, 0);
  } else if (stdinData) {
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  }
  if (!stdoutPath.empty()) {
    // The path is opened without O_CREAT, so it must already exist.
    posix_spawn_file_actions_addopen(&fa, 1, stdoutPath.c_str(), O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  }
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // Runs after the dups, so the child keeps only 0, 1 and 2; if it held in[1], its stdin would
  // never reach end of file.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (auto& e : extraEnv) env.push_back(e);
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // argv and envp need mutable char*, so strings are copied; env and argsCopy must outlive
  // posix_spawn.
  std::vector<std::string> argsCopy = args;
  for (auto& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid;
  // posix_spawn does no PATH search, so args[0] must be a path to the program.
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) std::abort();
  posix_spawn_file_actions_destroy(&fa);
  // Closing the child's ends here makes the reads below end when the child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);

  Output o;
  // Feeding stdin and draining stderr on their own threads keeps a child blocked on one full pipe
  // from stalling the others.
  std::thread feeder([&] {
    if (stdinData) {
      const char* p = stdinData->data();
      size_t left = stdinData->size();
      while (left > 0) {
        ssize_t n = write(in[1], p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
      }
    }
    // Closing the write end gives the child end of input.
    close(in[1]);
  });
  std::thread errReader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0) o.err.append(buf, static_cast<size_t>(n));
  });
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) o.out.append(buf, static_cast<size_t>(n));
  errReader.join();
  feeder.join();
  close(out[0]);
  close(err[0]);
  int status = 0;
  // Reaped only after both output pipes reach end of file.
  waitpid(pid, &status, 0);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

}  // namespace kiv::testing
