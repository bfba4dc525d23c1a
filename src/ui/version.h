#pragma once

#include <string>

namespace kiv::ui {

// The plain version text ("1.0.0"), set by main at start; shown by the help
// text, the About dialog and the HTML page.
inline std::string Version = "1.0.0";

}  // namespace kiv::ui
