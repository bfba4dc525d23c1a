// Escaping and URL checks shared by the HTML renderer, the code highlighter
// and math. Each appends to the caller's buffer so output stays linear.
#pragma once

#include <string>
#include <string_view>

namespace kiv::markdown {

// Appends text with & < > " ' replaced by their entities; every other byte
// is copied.
void escapeHTML(std::string& out, std::string_view text);
std::string escapeHTML(std::string_view text);

// The trimmed URL, or "#blocked-url" when it names a scheme that can run
// code or read local files (blanks and control characters inside the
// scheme do not hide it).
std::string sanitizeURL(std::string_view url);

// True for http, https, mailto and ftp destinations.
bool isExternal(std::string_view dest);

// Appends the path with every byte outside [A-Za-z0-9] and "-_.~/#?=&:+,()"
// percent-encoded.
void encodePath(std::string& out, std::string_view path);

}  // namespace kiv::markdown
