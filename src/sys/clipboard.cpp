// The platform-free half of the clipboard: the in-process copy that stands
// in for the system clipboard, the terminal's hook, and pasted text made
// fit for the editor.
#include "sys/clipboard.h"

#include <mutex>

#include <utf8proc.h>

#include "sys/clipboard_system.h"

namespace kiv::sys {

namespace {

std::mutex mu;
std::string copied;                                   // guarded by mu
std::function<void(std::string_view)> terminalCopy;  // guarded by mu

// Text as the editor takes it: valid UTF-8 (bad bytes become U+FFFD) and
// line feeds for CR LF and lone CR. A NUL is text like any other.
std::string cleanPasted(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(in.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(in.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      n = 1;
    } else if (cp == '\r') {
      out += '\n';
      if (left > 1 && p[1] == '\n') n = 2;
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    }
    p += n;
    left -= n;
  }
  return out;
}

}  // namespace

void SetTerminalCopy(std::function<void(std::string_view)> hook) {
  std::lock_guard lock(mu);
  terminalCopy = std::move(hook);
}

void Copy(std::string_view text) {
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard lock(mu);
    copied.assign(text);
    hook = terminalCopy;
  }
  if (hook) hook(text);
  systemCopy(text);
}

std::string Paste() {
  if (auto got = systemPaste()) {
    std::string text = cleanPasted(*got);
    if (!text.empty()) return text;
  }
  std::lock_guard lock(mu);
  return copied;
}

}  // namespace kiv::sys
