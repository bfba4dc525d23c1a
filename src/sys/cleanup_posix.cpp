#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "sys/cleanup.h"

namespace kiv::sys {

namespace {

constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;

struct Slot {
  std::atomic<bool> used{false};
  char path[kPathMax];
};

Slot slots[kSlots];

void onSignal(int sig) {
  RunSignalCleanups();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void RemoveOnSignal(const std::string& path) {
  if (path.size() >= kPathMax) return;
  for (Slot& s : slots) {
    if (!s.used.load()) {
      std::memcpy(s.path, path.c_str(), path.size() + 1);
      s.used.store(true);
      return;
    }
  }
}

void ForgetOnSignal(const std::string& path) {
  for (Slot& s : slots) {
    if (s.used.load() && path == s.path) s.used.store(false);
  }
}

void RunSignalCleanups() {
  for (Slot& s : slots) {
    if (s.used.load()) ::unlink(s.path);
  }
}

void InstallSignalCleanups() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace kiv::sys
