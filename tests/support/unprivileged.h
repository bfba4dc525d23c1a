// Runs part of a test as an ordinary user, so checks that depend on file
// permissions mean something even when the tests run as root (as in CI).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kiv::testing {

inline constexpr uid_t kUnprivilegedUid = 65534;  // nobody
inline constexpr gid_t kUnprivilegedGid = 65534;  // nogroup

namespace unprivileged_detail {

// Records travel as a kind letter, the line, and two length-prefixed strings.
inline void put(std::string& out, std::string_view s) {
  auto n = static_cast<uint32_t>(s.size());
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out.append(s);
}

inline bool get(std::string_view& in, std::string& s) {
  uint32_t n;
  if (in.size() < sizeof n) return false;
  std::memcpy(&n, in.data(), sizeof n);
  in.remove_prefix(sizeof n);
  if (in.size() < n) return false;
  s.assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

inline void writeRecord(int fd, char kind, const char* file, int line, std::string_view msg) {
  std::string rec(1, kind);
  put(rec, std::to_string(line));
  put(rec, file ? file : "");
  put(rec, msg);
  for (size_t done = 0; done < rec.size();) {
    ssize_t n = ::write(fd, rec.data() + done, rec.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// In the child: every failure or skip goes to the parent instead of stdout.
class Forwarder : public ::testing::EmptyTestEventListener {
 public:
  explicit Forwarder(int fd) : fd_(fd) {}
  void OnTestPartResult(const ::testing::TestPartResult& r) override {
    char kind = r.skipped() ? 'S' : r.failed() ? 'F' : 0;
    if (kind) writeRecord(fd_, kind, r.file_name(), r.line_number(), r.message());
  }

 private:
  int fd_;
};

[[noreturn]] inline void runChild(int fd, const std::function<void()>& body) {
  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  listeners.Append(new Forwarder(fd));
  auto die = [&](const std::string& why) {
    writeRecord(fd, 'F', __FILE__, __LINE__, "cannot drop privileges: " + why);
    ::_exit(1);
  };
  // Supplementary groups first, then the group, then the user: each later
  // step needs the privilege the earlier ones still have.
  if (::setgroups(0, nullptr) != 0) die(std::string("setgroups: ") + std::strerror(errno));
  if (::setgid(kUnprivilegedGid) != 0) die(std::string("setgid: ") + std::strerror(errno));
  if (::setuid(kUnprivilegedUid) != 0) die(std::string("setuid: ") + std::strerror(errno));
  if (::geteuid() == 0 || ::setuid(0) == 0) die("root can still be regained");
  try {
    body();
  } catch (const std::exception& e) {
    writeRecord(fd, 'F', __FILE__, __LINE__, std::string("unexpected exception: ") + e.what());
  } catch (...) {
    writeRecord(fd, 'F', __FILE__, __LINE__, "unexpected exception");
  }
  std::cout.flush();
  std::fflush(nullptr);
  // Skip the parent's destructors and exit handlers: they belong to it.
  ::_exit(0);
}

}  // namespace unprivileged_detail

// Runs body as the unprivileged user when the tests run as root, in a forked
// child whose failures are reported here at their own file and line; as an
// ordinary user it simply runs body. Folders in handOver are given to that
// user first, so the child can work in folders the test made as root.
inline void RunUnprivileged(std::initializer_list<std::string> handOver, const std::function<void()>& body) {
  namespace d = unprivileged_detail;
  if (::geteuid() != 0) {
    body();
    return;
  }
  for (const auto& dir : handOver) {
    ASSERT_EQ(::chown(dir.c_str(), kUnprivilegedUid, kUnprivilegedGid), 0) << dir << ": " << std::strerror(errno);
  }
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0) << std::strerror(errno);
  std::cout.flush();
  std::fflush(nullptr);  // or the child would print the parent's pending output again
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    d::runChild(fds[1], body);
  }
  ::close(fds[1]);
  ASSERT_GT(pid, 0) << "fork: " << std::strerror(errno);

  std::string got;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  std::string_view in = got;
  std::string skipped;
  bool skip = false;
  while (!in.empty()) {
    char kind = in.front();
    in.remove_prefix(1);
    std::string line, file, msg;
    if (!d::get(in, line) || !d::get(in, file) || !d::get(in, msg)) {
      ADD_FAILURE() << "garbled report from the unprivileged child";
      break;
    }
    if (kind == 'S') {
      skip = true;
      skipped = msg;
    } else {
      ADD_FAILURE_AT(file.c_str(), std::stoi(line)) << "as uid " << kUnprivilegedUid << ": " << msg;
    }
  }
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the unprivileged child was killed by signal " << WTERMSIG(status);
  } else if (WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the unprivileged child exited with code " << WEXITSTATUS(status);
  }
  if (skip) GTEST_SKIP() << skipped;
}

inline void RunUnprivileged(const std::function<void()>& body) { RunUnprivileged({}, body); }

}  // namespace kiv::testing
