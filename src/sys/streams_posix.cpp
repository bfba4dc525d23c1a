/*
 * Implements the standard-stream helpers for POSIX on raw file descriptors. SIGPIPE is ignored, so
 * a write to a closed pipe fails with EPIPE instead of ending the process. Writes and reads loop
 * until every byte is moved, and the terminal test checks whether descriptor 0 is a character
 * device.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/streams.h"

namespace kiv::sys {

void PrepareProcess() { ::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

Status WriteStd(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Error(std::string("cannot write to standard ") + (fd == 1 ? "output" : "error") + ": " +
                       ErrnoText(errno),
                   errno);
    }
    // write may move fewer bytes than asked; the rest goes out on the next turn.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

Result<std::string> ReadStdin() {
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Error(ErrnoText(errno), errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

bool StdinIsTerminal() {
  struct stat st;
  if (::fstat(0, &st) != 0) return true;
  return S_ISCHR(st.st_mode);
}

}  // namespace kiv::sys
