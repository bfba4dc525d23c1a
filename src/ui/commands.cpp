#include "ui/commands.h"

namespace kiv::ui {

// The command table arrives with the command bar.
std::span<const Command> Commands() { return {}; }

}  // namespace kiv::ui
