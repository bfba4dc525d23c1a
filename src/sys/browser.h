// Opening a page in the default browser.
#pragma once

#include <string>
#include <vector>

#include "sys/result.h"

namespace kiv::sys {

// The system's handler for addresses and file URLs, with the arguments that
// come before the URL.
struct Opener {
  std::string Program;
  std::vector<std::string> Args;
};
Opener BrowserOpener();

// Starts the default browser on url (an address or a file URL). The opener
// answers within a second or so whether it found a browser; its failure is
// returned. An opener still busy after a short wait counts as having opened
// one, so this never blocks for long.
Status OpenInBrowser(const std::string& url);

}  // namespace kiv::sys
