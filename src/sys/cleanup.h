// Files that must not outlive the process, even when a signal ends it.
#pragma once

#include <string>

namespace kiv::sys {

// Registers a file to remove if the process is ended by a signal. At most a
// few paths are kept; the list is read by a signal handler, so it is fixed
// storage, never reallocated.
void RemoveOnSignal(const std::string& path);
// Forgets a path registered above (after the file was removed normally).
void ForgetOnSignal(const std::string& path);

// Removes every registered file. Async-signal-safe: the terminal's crash and
// termination handlers call it before the process goes.
void RunSignalCleanups();

// Installs handlers for SIGTERM, SIGHUP, SIGINT and SIGQUIT (Windows: the
// console's Ctrl+C, Ctrl+Break and close events) that run the
// cleanups and then end the process with the same signal. The terminal layer
// replaces them with its own while the editor runs (and calls
// RunSignalCleanups on its way out).
void InstallSignalCleanups();

}  // namespace kiv::sys
