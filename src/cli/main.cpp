#include <string>
#include <vector>

#include "cli/run.h"
#include "sys/cleanup.h"
#include "sys/streams.h"

int main(int argc, char** argv) {
  kiv::sys::PrepareProcess();
  // Until the terminal takes over, a signal still removes our temporary files.
  kiv::sys::InstallSignalCleanups();
  std::vector<std::string> args = kiv::sys::Arguments(argc, argv);
  return kiv::cli::Main(args);
}
