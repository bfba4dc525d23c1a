// Every place in the vault that links to the current note, as a list to
// open them from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/widgets.h"
#include "vault/vault.h"

namespace kiv::ui {

class Context;

// The backlinks action: indexes the vault when needed, then lists what
// links to notePath (the graph's selected note), or to the current
// document when it is empty.
void showBacklinks(Context& ctx, std::string_view notePath = {});

// One note that links to another: where it is, what it is called, and the
// lines (0-based) of its links there, in link order.
struct BacklinkSource {
  std::string Path;
  std::string Label;  // the title, with the file's base name when it differs
  std::vector<int> Lines;
};
// The notes linking to note, ascending; nothing for a number outside ix.
std::vector<BacklinkSource> backlinkSources(const vault::Index& ix, int note);
// The list's items: per link, the note and its line, then the line's text
// (read from disk now) when it has any. Reads files: not on the loop.
std::vector<ListItem> backlinkItems(const std::vector<BacklinkSource>& sources);
// "path:line" split at its last ":" when a whole number follows it; the
// whole text and 0 otherwise.
std::pair<std::string, int64_t> splitPathLine(std::string_view value);

}  // namespace kiv::ui
