// Colouring of Markdown source, one line at a time. A line is read on its own
// plus a small state carried from the line above (fenced code, front matter,
// display math); no document tree is built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/options.h"

namespace kiv::markdown {

enum TokenKind : std::uint8_t {
  TokText,  // never emitted: no span means plain text
  TokMarker,
  TokHeading,
  TokBold,
  TokItalic,
  TokBoldItalic,
  TokStrike,
  TokHighlight,
  TokCode,
  TokFence,
  TokCodeBlock,
  TokQuote,
  TokListMarker,
  TokTaskOpen,
  TokTaskDone,
  TokRule,
  TokLinkText,
  TokURL,
  TokLinkPunct,
  TokWikiLink,
  TokTag,
  TokHTML,
  TokFrontMatter,
  TokMath,
  TokComment,
  TokFootnote,
  TokBlockID,
  TokTable,
  TokEscape,
  TokTrailingSpace,
};

// A coloured range of a line, in code points: [Start, End).
struct Span {
  int Start = 0;
  int End = 0;
  TokenKind Kind = TokText;

  bool operator==(const Span&) const = default;
};

// What a line hands to the next one.
struct LineState {
  bool InFence = false;
  char FenceChar = 0;
  int FenceLen = 0;
  std::string FenceLang;
  bool InFrontMatter = false;
  bool InMath = false;
  // A link reference definition that may go on below: its destination is
  // still to come, a title may follow, or a title is open until TitleClose.
  enum DefinitionPart : std::uint8_t { DefNone, DefDestination, DefTitle, DefTitleOpen };
  DefinitionPart Definition = DefNone;
  char TitleClose = 0;

  bool operator==(const LineState&) const = default;
};

// The state given to the first line of a document, and only to it: front
// matter can open only there. It is the zero state carrying a marker that no
// returned state keeps.
LineState DocumentStart();
bool IsDocumentStart(const LineState& s);

struct HighlightResult {
  std::vector<Span> Spans;  // sorted by Start; enclosing spans come first
  LineState Next;
};

// Colours one line (UTF-8, without its line ending). Columns count code points.
HighlightResult HighlightLine(std::string_view line, const LineState& state, const Options& opts);
// The same over code points.
HighlightResult HighlightRunes(std::u32string_view line, const LineState& state, const Options& opts);
// Only the state for the next line, without colouring (the same Next as above).
LineState NextLineState(std::u32string_view line, const LineState& state, const Options& opts);

// A line can open or close a fence, front matter or math, or start a
// definition, only when its first code point that is not white space is one
// of these; any other line hands on CarriedState(state), unless the state
// holds a definition that goes on (state.Definition). Lets a cache skip most
// lines without decoding them.
bool MayChangeState(char32_t firstNonSpace);
LineState CarriedState(const LineState& state);
// Unicode white space, as trimmed from whole lines.
bool IsWhiteSpace(char32_t r);

}  // namespace kiv::markdown
