// The document's statistics: lines, words, reading time, what the Markdown
// holds, and the file on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/buffer.h"
#include "markdown/ast.h"

namespace kiv::ui {

class Context;

void showStats(Context& ctx);

// Words and characters as the buffer counts them (a word: a run of code
// points that are not white space; a line break is one character).
struct TextCounts {
  int64_t Lines = 0, Words = 0, Chars = 0;
};
// The counts of a document's text as copied (lines joined by "\n", one
// after the last when finalNewline). One pass, a few megabytes at a time:
// the parts are independent, so they may run on any task.
TextCounts countText(std::string_view text, bool finalNewline);

// What the Markdown holds.
struct NodeCounts {
  int64_t Headings = 0, Tasks = 0, Done = 0, Links = 0, Images = 0, Code = 0, Tables = 0;
};
NodeCounts countNodes(const markdown::Document& doc);

// The dialog's lines for a text of those counts, the file at path (empty:
// never saved) as disk described it, and the parse of the text.
std::vector<std::string> statsLines(const TextCounts& text, const NodeCounts& nodes, const std::string& path,
                                    const buffer::FileInfoResult& disk, const markdown::Document& doc);
// "under a minute", or "N minutes" at 220 words a minute, rounded up.
std::string readingTime(int64_t words);
// "none", "#a, #b" while that is short, else "N tags".
std::string tagSummary(const std::vector<std::string>& tags);

}  // namespace kiv::ui
