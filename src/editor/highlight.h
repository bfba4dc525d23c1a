// Per-document memory of the source highlighter: the state at the end of
// every line, so drawing a screen colours only what it shows.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "markdown/editorhl.h"
#include "markdown/options.h"

namespace kiv::editor {

class View;

// A line is coloured up to this many code points and drawn as plain text
// beyond, and only its first this many code points can open or close a
// fence, front matter or math: a frame on a line of millions of code points
// then costs what the screen shows.
inline constexpr int64_t kColourLimit = 20000;

class Highlighter {
 public:
  // NewHighlighter: nothing computed yet; opts are copied.
  explicit Highlighter(const markdown::Options& opts) : opts_(opts) {}

  // The spans of line n of the view's buffer; empty outside the document.
  // Changes to the text are noticed through the buffer's lowest changed
  // line, so states above an edit are kept. The spans stay valid until the
  // next call (drawing asks once per wrapped row; nothing is copied).
  const std::vector<markdown::Span>& SpansFor(View& view, int64_t n);
  // True when line n of the view's buffer lies inside fenced code, front
  // matter or display math (its closing line included).
  bool InBlock(View& view, int64_t n);
  // Forgets every state from line from on (the redraw action uses 0).
  void Invalidate(int64_t from);
  // Brings the states up to date through line n.
  void ensure(View& view, int64_t n);

  // For tests and measurements: how many line states were computed so far.
  int64_t Computed() const { return computed_; }
  int64_t Valid() const { return valid_; }

 private:
  // A LineState in 8 bytes; the fence language is an index into langs_.
  struct packed {
    uint32_t fenceLen = 0;
    uint16_t lang = 0;
    uint8_t fenceChar = 0;
    uint8_t flags = 0;
  };
  static constexpr uint8_t kFence = 1, kFrontMatter = 2, kMath = 4, kBlock = 7;
  // Two bits: the part of a link reference definition still to come.
  static constexpr uint8_t kDefinitionShift = 3, kDefinition = 3 << kDefinitionShift;

  packed pack(const markdown::LineState& s);
  markdown::LineState unpack(const packed& p) const;
  markdown::LineState stateBefore(int64_t n) const;
  void takeEdits(View& view);

  std::vector<packed> states_;
  int64_t valid_ = 0;
  uint64_t version_ = 0;
  markdown::Options opts_;
  std::vector<std::string> langs_{""};
  std::unordered_map<std::string, uint16_t> langIndex_{{"", 0}};
  int64_t computed_ = 0;

  // Drawing asks once per wrapped row; a long line is coloured once.
  int64_t spansLine_ = -1;
  uint64_t spansVersion_ = 0;
  std::vector<markdown::Span> spans_;
};

}  // namespace kiv::editor
