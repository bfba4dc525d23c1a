// The slash-command table.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kiv::ui {

struct Command {
  std::string Name;
  std::vector<std::string> Aliases;
  std::string Args;
  std::string Help;
  int Action = 0;
};

// Every command, in the order of the suggestion list.
std::span<const Command> Commands();

}  // namespace kiv::ui
