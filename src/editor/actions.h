// Pieces of line syntax the editing and Markdown commands share: list-item
// and quote prefixes, and the character classes that decide pairing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "buffer/line.h"

namespace kiv::editor {

// The prefix of a list item, as columns of its line: indent [0, Indent),
// marker [Indent, MarkerEnd), blanks [MarkerEnd, BlanksEnd), task box with
// its blanks [BlanksEnd, Len) when HasTask.
struct listItem {
  int64_t Indent = 0;
  int64_t MarkerEnd = 0;
  int64_t BlanksEnd = 0;
  int64_t Len = 0;
  bool HasTask = false;
  bool Ordered = false;  // the marker ends in "." or ")"
};

// The list-item prefix that starts the line, if any. A marker is "-", "+",
// "*", or one to nine digits followed by "." or ")"; it needs a blank after it.
std::optional<listItem> parseListItem(const buffer::LineView& l);

// A quote prefix: indent [0, Indent), then the ">" markers with one optional
// blank each, up to Len.
struct quotePrefix {
  int64_t Indent = 0;
  int64_t Len = 0;
};
std::optional<quotePrefix> parseQuote(const buffer::LineView& l);

// Any Unicode letter or decimal digit.
bool isWordish(char32_t r);

// A link target worth turning a selection into a link: no blanks or line
// breaks, and a scheme of http, https, ftp, mailto or obsidian.
bool isURL(std::string_view text);

// The closing partner of a character of the pair table, or 0.
char32_t pairPartner(char32_t open);

}  // namespace kiv::editor
