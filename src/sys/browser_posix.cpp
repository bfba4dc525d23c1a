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
  return run(o.Program, o.Args);
}

}  // namespace kiv::sys
