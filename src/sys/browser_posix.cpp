#include "sys/browser.h"

#include "sys/process.h"

namespace kiv::sys {

Opener BrowserOpener() {
#ifdef __APPLE__
  return {"open", {}};
#else
  return {"xdg-open", {}};
#endif
}

Status OpenInBrowser(const std::string& url) {
  Opener o = BrowserOpener();
  o.Args.push_back(url);
  // xdg-open with no browser to hand exits non-zero within a second.
  return runChecked(o.Program, o.Args, std::chrono::milliseconds(1500));
}

}  // namespace kiv::sys
