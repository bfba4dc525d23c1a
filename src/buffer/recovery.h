// Unsaved text kept beside its document, so that a crash, a kill or a torn
// in-place save loses nothing. A recovery file is hidden, readable by its
// owner only, written through a temporary name and a rename (never empty or
// partial), named after the run that wrote it (its process id and letters
// of its own, so a later process of the same id never takes it over):
// ".<name>.recovered-<id>-<letters>" beside the document, or, when that
// folder refuses, ".<name>.<folder key>.recovered-<id>-<letters>" in the
// temporary folder. The writer holds each copy locked while it runs.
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
  // Made before the file's last change (a checkout, a save elsewhere, a save
  // in place that was cut short): its text still differs from the file's.
  bool OlderThanFile = false;
};

// Where this process keeps document's unsaved text beside it. document is a
// buffer's path (through a link: beside the file it leads to); empty for an
// untitled one (kept in the working folder).
std::string RecoveryPath(const std::string& document);
// The same for another run, named by its mark ("<id>-<letters>", or "<id>"
// as earlier versions wrote).
std::string RecoveryPath(const std::string& document, std::string_view run);

// Writes bytes (a buffer's Bytes(), taken on the main loop) as this
// process's recovery file for document, replacing the previous one whole.
// Touches no shared state, so it may run on any thread. Returns the path.
sys::Result<std::string> WriteRecovery(const std::string& document, std::string_view bytes);

// Removes this process's recovery file for document, beside it and in the
// temporary folder. Touches no shared state, so it may run on any thread.
void RemoveRecovery(const std::string& document);

// The recovery files of document whose text differs from the file's (every
// one when it does not exist), whatever their age, newest first, this
// process's own included.
std::vector<Recovery> FindRecovery(const std::string& document);

// The recovery files of untitled documents (text typed into a new document
// or read from standard input): those in the working folder and the user's
// own in the temporary folder, newest first, this process's own included.
std::vector<Recovery> FindUntitledRecovery();

// True while the run that wrote r goes on (it holds the copy locked; where
// locks are not to be had, a process of its id runs): the document is open
// there, so its recovery file is not to be offered.
bool WriterAlive(const Recovery& r);

}  // namespace kiv::buffer
