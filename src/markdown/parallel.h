// Internal to the Markdown engine: a parse of a long text on two threads,
// each building the blocks and then the inline content of one half. The
// halves meet at a line that can only begin a new top-level block, so the
// tree is the one a single thread builds.
#pragma once

#include <cstddef>
#include <string_view>

#include "markdown/ast.h"

namespace kiv::markdown {

// Below this a second thread costs more than it saves.
inline constexpr size_t kSplitMin = 1 << 20;

// The whole parse on the calling thread.
Document parseOnOneThread(std::string_view text, const Options& opts, bool borrow, const ParseHooks& hooks);

// Split near the middle when a line there allows it, else on one thread.
Document parseSplit(std::string_view text, const Options& opts, const ParseHooks& hooks, bool borrow);

// Split at byte cut of the text (with line endings made "\n"), which must
// start a line that nothing before it can continue; any other cut, or one
// that the first half's blocks turn out to run across, parses on one
// thread, and so does a parse given the whole document's definitions
// (hooks.Refs: a part of a document). split tells which it was.
Document parseSplitAt(std::string_view text, const Options& opts, const ParseHooks& hooks, bool borrow, size_t cut,
                      bool* split = nullptr);

// Whether the line starting at byte at of s may start the second half: it
// follows an empty line and begins in column 0 with a character that can
// neither continue a list or quote of the lines above nor add to them.
bool splitCandidate(std::string_view s, size_t at);

}  // namespace kiv::markdown
