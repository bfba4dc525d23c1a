// The command-line help text and the word wrapping it shares with the help
// screens.
#pragma once

#include <string>
#include <string_view>

namespace kiv::ui {

// The full --help text for a program called programName.
std::string HelpText(std::string_view programName);

// text wrapped greedily at width display columns, every line indented by
// indent spaces and ended with a line break.
std::string WrapText(std::string_view text, int width, int indent);

}  // namespace kiv::ui
