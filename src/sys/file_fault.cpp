#include "sys/file_fault.h"

#include <atomic>

namespace kiv::sys {

namespace {

// Set by tests only, before the work they watch; read on every call.
std::function<int(FileOp, const std::string&)>& hook() {
  static std::function<int(FileOp, const std::string&)> h;
  return h;
}
std::atomic<bool> set{false};

}  // namespace

void SetFaultHook(std::function<int(FileOp, const std::string&)> h) {
  hook() = std::move(h);
  set = static_cast<bool>(hook());
}

bool FaultHookSet() { return set.load(std::memory_order_relaxed); }

int InjectedFault(FileOp op, const std::string& path) {
  if (!FaultHookSet()) return 0;
  return hook()(op, path);
}

}  // namespace kiv::sys
