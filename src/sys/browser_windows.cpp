#include "sys/browser.h"

#include <windows.h>

#include "sys/process.h"
#include "sys/wide_windows.h"

namespace kiv::sys {

Opener BrowserOpener() {
  // rundll32 from the system folder: a rundll32.exe planted in the working
  // folder or early on the search path is never the one started.
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  std::string program = "rundll32";
  if (n > 0 && n < MAX_PATH) program = narrow(std::wstring(dir, n)) + "\\rundll32.exe";
  return {program, {"url.dll,FileProtocolHandler"}};
}

Status OpenInBrowser(const std::string& url) {
  Opener o = BrowserOpener();
  o.Args.push_back(url);
  return run(o.Program, o.Args);
}

}  // namespace kiv::sys
