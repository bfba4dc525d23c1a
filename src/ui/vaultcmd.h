// The vault command: where the vault is, or pointing it at another folder.
#pragma once

#include <string_view>

namespace kiv::ui {

class Context;

void cmdVault(Context& ctx, std::string_view arg);

}  // namespace kiv::ui
