// The run modes behind the command line.
#pragma once

#include <span>
#include <string>

#include "cli/args.h"
#include "sys/result.h"

namespace kiv::cli {

// The whole program: arguments in, exit code out. out and err are the
// standard streams (files so tests can hand in their own).
int Main(std::span<const std::string> argv);

struct Source {
  std::string text;
  std::string path;
};

sys::Result<Source> readSource(const options& o);
sys::Status runHeadless(const options& o);
sys::Status runWithStdin(const options& o);
bool stdinIsTerminal();

}  // namespace kiv::cli
