// The document's headings as a list to jump from.
#pragma once

#include <cstdint>
#include <vector>

#include "markdown/ast.h"
#include "ui/widgets.h"

namespace kiv::ui {

class Context;

void showOutline(Context& ctx);
// One item per heading of doc, in document order; the value is the
// heading's 1-based line.
std::vector<ListItem> outlineItems(const markdown::Document& doc);
// The item to start on for a cursor on line (0-based): the last heading at
// or above it, else the first.
int outlineStart(const std::vector<ListItem>& items, int64_t line);

}  // namespace kiv::ui
