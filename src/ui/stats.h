// The document's statistics: lines, words, reading time, what the Markdown
// holds, and the file on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "markdown/ast.h"

namespace kiv::ui {

class Context;

void showStats(Context& ctx);
// The dialog's lines for the text b holds, the file at path (empty: never
// saved) as disk described it, and the parse of the text.
std::vector<std::string> statsLines(const buffer::Buffer& b, const std::string& path,
                                    const buffer::FileInfoResult& disk, const markdown::Document& doc);
// "under a minute", or "N minutes" at 220 words a minute, rounded up.
std::string readingTime(int64_t words);
// "none", "#a, #b" while that is short, else "N tags".
std::string tagSummary(const std::vector<std::string>& tags);

}  // namespace kiv::ui
