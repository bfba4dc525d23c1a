// The page's embedded stylesheet and script (page.css, page.js).
#pragma once

#include <string_view>

namespace kiv::web {

extern const std::string_view kPageCSS;
extern const std::string_view kPageJS;

}  // namespace kiv::web
