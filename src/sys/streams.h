// The process's own arguments and standard streams.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/result.h"

namespace kiv::sys {

// Prepares the process before anything else runs: a write to a closed pipe
// becomes a failed write rather than the end of the process; on Windows the
// standard streams carry bytes unchanged (no CR LF translation).
void PrepareProcess();

// The process's arguments as UTF-8, the program path first. On Windows they
// come from the wide command line, whatever the code page.
std::vector<std::string> Arguments(int argc, char** argv);

// Writes all of data to standard output (1) or standard error (2); a failure
// (a full disk, a closed pipe) is "cannot write to standard output: cause".
Status WriteStd(int fd, std::string_view data);

// All of standard input, up to its end.
Result<std::string> ReadStdin();

// True when standard input is a terminal (a character device); a failure to
// find out counts as a terminal.
bool StdinIsTerminal();

}  // namespace kiv::sys
