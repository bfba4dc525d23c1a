// The run modes behind the command line.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/args.h"
#include "sys/result.h"

namespace kiv::cli {

// The whole program: arguments in, exit code out.
int Main(std::span<const std::string> argv);

struct Source {
  std::string text;
  std::string path;
};

sys::Result<Source> readSource(const options& o);
sys::Status runHeadless(const options& o);
sys::Status runWithStdin(const options& o);
// The full-screen editor on files (paths as typed), after the text standard
// input gave when stdinFile (a private copy of it) is set.
sys::Status runInteractive(const options& o, const std::vector<std::string>& files,
                           const std::string& stdinFile = "");
bool stdinIsTerminal();

}  // namespace kiv::cli
