// The help page, the keyboard reference and the About box. Each is built
// afresh when opened, from the action rows given, so the keys they name are
// the keys bound now.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ui/actions.h"
#include "ui/overlay.h"

namespace kiv::ui {

class Context;

// width: the columns the page has; running text takes at most 84 of them.
std::vector<olLine> HelpLines(std::span<const ActionRow> rows, int width = 90);
std::vector<olLine> KeysLines(std::span<const ActionRow> rows, int width = 90);
std::vector<std::string> AboutLines(std::span<const ActionRow> rows);

// The system and processor kiv was built for, as "linux/amd64".
std::string PlatformName();

// Each replaces any page already open.
void showHelp(Context& ctx);
void showKeys(Context& ctx);
void showAbout(Context& ctx);

}  // namespace kiv::ui
