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

// Starts the default browser on url (an address or a file URL) without
// waiting for it.
Status OpenInBrowser(const std::string& url);

}  // namespace kiv::sys
