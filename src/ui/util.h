// Paths and words as the user types them.
#pragma once

#include <string>
#include <string_view>

namespace kiv::ui {

// s without white space (blanks, tabs, line ends) at either end.
std::string_view trimSpace(std::string_view s);
// s in lower case, every character (not only ASCII), for matching typed
// filters and command words.
std::string foldCase(std::string_view s);

// Trims white space, then double quotes; a leading "~" becomes the home folder.
std::string expandPath(std::string_view text);
// True for the extensions of Markdown and plain-text notes.
bool isMarkdownPath(std::string_view path);
// The path made absolute and clean; as typed when that fails.
std::string absPath(std::string_view path);

}  // namespace kiv::ui
