// The command-line help text and the word wrapping it shares with the help
// screens.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kiv::ui {

// One row of the option list: "--tab-width N" and what it does.
struct HelpOption {
  std::string Names;
  std::string What;
};

// The full --help text for a program called programName; the command line
// gives its own option list.
std::string HelpText(std::string_view programName, std::span<const HelpOption> options);

// text wrapped greedily at width display columns, every line indented by
// indent spaces and ended with a line break.
std::string WrapText(std::string_view text, int width, int indent);

}  // namespace kiv::ui
