// Opening files from inside the editor: a browser over one folder at a time
// with a typed path as the way out of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets.h"

namespace kiv::ui {

class Context;

// The browser on the current document's folder (the working folder for a
// document never saved).
void promptOpen(Context& ctx);
void showFileBrowser(Context& ctx, const std::string& folder);
// The browser's items for folder: the typed-path item, the parent, then the
// folders, the Markdown files and the other files, each in name order.
sys::Result<std::vector<ListItem>> browserItems(const std::string& folder);
// A typed path: a folder opens the browser there, a regular file (or a name
// not there yet) opens in a tab, anything else is refused.
void openTyped(Context& ctx, const std::string& path);
// text kept to max bytes as "…" and its last max - 1 bytes, never cutting
// a character apart.
std::string shortenTail(std::string_view text, size_t max);

}  // namespace kiv::ui
