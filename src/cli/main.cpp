#include <csignal>
#include <string>
#include <vector>

#include "cli/run.h"
#include "sys/cleanup.h"

int main(int argc, char** argv) {
  // A closed pipe becomes a failed write that the modes report.
  std::signal(SIGPIPE, SIG_IGN);
  // Until the terminal takes over, a signal still removes our temporary files.
  kiv::sys::InstallSignalCleanups();
  std::vector<std::string> args(argv, argv + argc);
  return kiv::cli::Main(args);
}
