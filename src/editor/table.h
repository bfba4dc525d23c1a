// Pipe tables as rows of cells, and the cells padded to a column's width.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "markdown/ast.h"

namespace kiv::editor {

// The cells of a table row, untrimmed. An escaped pipe ("\|") and a pipe
// inside a code span stay inside their cell; one leading and one trailing
// pipe of the row are dropped.
std::vector<std::string> splitRow(std::string_view line);
// The delimiter row's cell for a column width cells wide.
std::string delimiterCell(int width, markdown::Align a);
// text padded with spaces to width display columns.
std::string padCell(std::string_view text, int width, markdown::Align a);

}  // namespace kiv::editor
