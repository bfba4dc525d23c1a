// Unsaved text kept beside its document, so that a crash, a kill or a torn
// in-place save loses nothing. A recovery file is hidden, readable by its
// owner only, written through a temporary name and a rename (never empty or
// partial), and named after the process that wrote it:
// ".<name>.recovered-<process id>" beside the document, or, when that folder
// refuses, ".<name>.<folder key>.recovered-<process id>" in the temporary
// folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/result.h"

namespace kiv::buffer {

struct Recovery {
  std::string Path;
  int64_t Pid = 0;  // the process that wrote it
  int64_t ModTimeNs = 0;
};

// Where process pid keeps document's unsaved text beside it. document is a
// buffer's path (through a link: beside the file it leads to); empty for an
// untitled one (kept in the working folder).
std::string RecoveryPath(const std::string& document, int64_t pid);

// Writes bytes (a buffer's Bytes(), taken on the main loop) as this
// process's recovery file for document, replacing the previous one whole.
// Touches no shared state, so it may run on any thread. Returns the path.
sys::Result<std::string> WriteRecovery(const std::string& document, std::string_view bytes);

// Removes this process's recovery file for document, beside it and in the
// temporary folder. Touches no shared state, so it may run on any thread.
void RemoveRecovery(const std::string& document);

// The recovery files of document not older than it (every one when it
// does not exist), newest first, this process's own included.
std::vector<Recovery> FindRecovery(const std::string& document);

// True while the process that wrote r runs: the document is open there, so
// its recovery file is not to be offered.
bool WriterAlive(const Recovery& r);

}  // namespace kiv::buffer
