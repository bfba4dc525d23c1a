// The preview pane's rows: a parsed document drawn as styled terminal text
// (rules, boxes, bullets, wrapped paragraphs) at a given width. Pure: it
// reads the tree and the theme only, so it can run on a worker thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "markdown/ast.h"
#include "term/color.h"
#include "ui/theme.h"

namespace kiv::ui {

// One run of equally styled text.
struct pvSeg {
  std::string text;
  term::Style style;
  bool operator==(const pvSeg&) const = default;
};

// One pane row: its runs left to right, and the source line of the block
// that made it (the pane follows the editor by it).
struct pvLine {
  std::vector<pvSeg> segs;
  int srcLine = 0;
};

// A callout type's icon and style.
struct CalloutLook {
  std::string_view icon;
  term::Style style;
};
CalloutLook calloutLook(std::string_view type, const Theme& th);

// Tabs to spaces up to the next multiple of n display columns.
std::string expandTabs(std::string_view text, int n);

// text padded with spaces to width columns as the alignment says (left when
// none); never cut.
std::string padAlign(std::string_view text, int width, markdown::Align a);

// The rows of a document at a content width (raised to 8). Ends with one
// empty row unless the document shows nothing.
std::vector<pvLine> RenderPreview(const markdown::Node* root, const Theme& th, int width);

}  // namespace kiv::ui
