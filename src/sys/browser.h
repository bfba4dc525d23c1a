// Opening a page in the default browser, and the two file checks that
// writing such a page safely needs.
#pragma once

#include <string>
#include <vector>

#include "sys/file.h"
#include "sys/result.h"

namespace kiv::sys {

// The system's handler for addresses and file URLs, with the arguments that
// come before the URL.
struct Opener {
  std::string Program;
  std::vector<std::string> Args;
};
Opener BrowserOpener();

// Starts the default browser on url (an address or a file URL) without
// waiting for it.
Status OpenInBrowser(const std::string& url);

// Creates path only when nothing (not even a dangling link) is there yet.
Result<File> CreateExclusive(const std::string& path, uint32_t perm);

// True when both paths name one existing file (the same device and inode),
// whatever links or spellings lead there.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace kiv::sys
