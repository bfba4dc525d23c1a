// The registry of files to remove when the process is ended from outside.
// It is read from a signal handler (POSIX) or a console control handler
// (Windows), so it is fixed storage, never reallocated.
#include "sys/cleanup.h"

#include <atomic>
#include <cstring>

namespace kiv::sys {

// The platform's removal, safe inside a signal handler.
void removeOnExit(const char* path);

namespace {

constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;

struct Slot {
  std::atomic<bool> used{false};
  char path[kPathMax];
};

Slot slots[kSlots];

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
    if (s.used.load()) removeOnExit(s.path);
  }
}

}  // namespace kiv::sys
