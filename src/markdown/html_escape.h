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

// A wiki link's href: the target, with ext added when it has no '.',
// %-encoded, then "#" and the section's heading id; "#id" alone without a
// target.
std::string WikiHref(std::string_view target, std::string_view section, std::string_view ext);

// What a character reference name ("amp", without '&' and ';') stands
// for, or empty when it names none.
std::string_view LookupEntity(std::string_view name);

// The length of the character reference at s[i] ('&' ... ';'), 0 when there
// is none there; its text is appended to out (U+FFFD for a number that names
// no character).
size_t MatchEntity(std::string_view s, size_t i, std::string* out);

// Appends s with backslash escapes of ASCII punctuation and character
// references decoded, once: for destinations, titles and info strings.
void AppendUnescaped(std::string& out, std::string_view s);

}  // namespace kiv::markdown
