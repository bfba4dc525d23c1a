// The platform's half of the clipboard; clipboard.cpp keeps the in-process
// copy and the terminal's hook around it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv::sys {

// Puts text on the system clipboard, when there is one; failures are silent.
void systemCopy(std::string_view text);
// The system clipboard's text as it came (empty when it holds none), or
// nothing when it cannot be read.
std::optional<std::string> systemPaste();

}  // namespace kiv::sys
