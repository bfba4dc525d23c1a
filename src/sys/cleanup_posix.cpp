/*
 * Removes the registered files when a termination signal arrives, then lets that same signal end
 * the process.
 */
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "sys/cleanup.h"

namespace kiv::sys {

void removeOnExit(const char* path) { ::unlink(path); }

namespace {

// Restoring the default and raising again makes the process die by this signal.
void onSignal(int sig) {
  RunSignalCleanups();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallSignalCleanups() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace kiv::sys
