// The system clipboard as plain text. An in-process copy of the last copied
// text stands in whenever the system clipboard cannot be read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kiv::sys {

// Puts text on the clipboard. Never fails visibly: the in-process copy
// always takes it, the system clipboard when it can.
void Copy(std::string_view text);

// The clipboard's text with line endings turned into line feeds, or the
// in-process copy when the clipboard cannot be read or holds no text.
std::string Paste();

// A second way to the clipboard that the terminal layer offers (on POSIX an
// OSC 52 sequence, which also reaches the clipboard over ssh). Copy hands it
// the text; an empty function removes it.
void SetTerminalCopy(std::function<void(std::string_view)> hook);

}  // namespace kiv::sys
