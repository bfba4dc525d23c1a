// The preview pane's rows: a parsed document drawn as styled terminal text
// (rules, boxes, bullets, wrapped paragraphs) at a given width. Pure: it
// reads the tree and the theme only, so it can run on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "buffer/line.h"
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

// Rows packed for keeping: the text of every row in one string and a few
// bytes per segment, so the rows of a 100 MB document cost little more than
// its text.
class PreviewRows {
 public:
  size_t size() const { return src_.size(); }
  bool empty() const { return src_.empty(); }
  int SrcLine(size_t i) const { return src_[i]; }
  // The first row whose source line is at or after line; size() when none.
  size_t RowAtLine(int64_t line) const;
  // Calls fn(text, style) for each segment of row i, left to right.
  template <class F>
  void EachSeg(size_t i, F&& fn) const {
    size_t off = textAt_[i];
    for (uint32_t k = segAt_[i]; k < segAt_[i + 1]; k++) {
      fn(std::string_view(text_).substr(off, segs_[k].len), styles_[segs_[k].style]);
      off += segs_[k].len;
    }
  }
  pvLine Row(size_t i) const;
  // Bytes held (for measurements).
  size_t Bytes() const;

  // A row is its segments between BeginRow and EndRow.
  void BeginRow() {}
  void Seg(std::string_view text, const term::Style& style);
  void EndRow(int srcLine);
  void Add(const std::vector<pvSeg>& prefix, const std::vector<pvSeg>& own, int srcLine);
  // Gives back the room the building kept for growth.
  void Finish();

 private:
  struct seg {
    uint32_t len;
    uint16_t style;
  };
  uint16_t styleIndex(const term::Style& s);

  std::string text_;
  std::vector<seg> segs_;
  std::vector<term::Style> styles_;
  std::vector<uint64_t> textAt_{0};
  std::vector<uint32_t> segAt_{0};
  std::vector<int> src_;
  std::vector<int> srcMax_;  // the largest source line up to each row
  uint16_t lastStyle_ = 0;
};

// A document ready to be drawn a part at a time, so that an edit costs a
// parse and only the rows on screen: its lines (shared with the buffer they
// came from, not copied), its parts (a top-level block with the lines up to
// the next part) and its link reference definitions. The rows of a part
// rendered alone are those the whole document gives it. Immutable once
// built; the tree of the parse that found the parts is not kept.
struct PreviewSource {
  // Memory the shared lines borrow from.
  std::shared_ptr<const sys::Block> loaded;
  std::vector<buffer::Line> lines;
  // The first line of each part; the first part starts at line 0. No parts
  // when the document shows nothing.
  std::vector<int> starts;
  markdown::LinkRefs refs;
  markdown::Options opts;
  Theme theme;
  int width = 8;
  uint64_t version = 0;
  // Rows of the parts too big to parse on the main loop, made with the tree.
  std::unordered_map<size_t, std::shared_ptr<const PreviewRows>> big;
  // starts and refs came with the lines from a source of the same text
  // (only the width or the theme changed): a build renders the big parts
  // and parses nothing else.
  bool partsKnown = false;

  size_t Parts() const { return starts.size(); }
  // The part holding line (the last one starting at or before it).
  size_t PartAt(int64_t line) const;
};

// Parses src's lines and finds its parts, unless src.partsKnown (and
// renders its big ones); false when cancel was set meanwhile, leaving src
// partly filled. The text is parsed about chunkChars characters at a time
// (0: a few megabytes).
bool BuildPreviewSource(PreviewSource& src, const std::atomic<bool>* cancel = nullptr, size_t chunkChars = 0);
// How many builds so far parsed a document to find its parts (for tests
// and measurements).
int64_t PreviewPartSearches();
// The rows of part i: parsed and rendered now, or kept from the build.
std::shared_ptr<const PreviewRows> PartRows(const PreviewSource& src, size_t i);

// The rows of a document at a content width (raised to 8). Ends with one
// empty row unless the document shows nothing. stop, when given, is polled
// between top-level blocks: true abandons the build (the rows are partial).
PreviewRows BuildPreviewRows(const markdown::Node* root, const Theme& th, int width,
                             const std::function<bool()>& stop = nullptr);
// The same rows unpacked, for tests.
std::vector<pvLine> RenderPreview(const markdown::Node* root, const Theme& th, int width);

}  // namespace kiv::ui
