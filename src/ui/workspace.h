// The bottom layer: the menu row, the tab strip, the editor area (gutter,
// rows, scroll bar) and the status line. It takes every event that reaches
// it: bound keys run their actions, other keys edit the current document.
#pragma once

#include <vector>

#include "term/screen.h"
#include "ui/context.h"
#include "ui/documents.h"
#include "ui/layer.h"
#include "ui/mouse.h"
#include "ui/preview.h"

namespace kiv::ui {

// Where each part of the window goes; a zero rectangle is not shown. A pure
// function of the window's size and what is shown.
struct Layout {
  term::Rect menu, tabs, gutter, editor, preview, status, bar;
  bool scrollbar = false;  // in the editor's last column
  int textWidth = 0;       // the columns the view lays its text out in
};
Layout layoutFor(int W, int H, const Chrome& shown, const Documents& docs);
// The same with shown in the editor area, which need not be the current
// document's (its lines decide the gutter and the scroll bar).
Layout layoutFor(int W, int H, const Chrome& shown, const Documents& docs, const buffer::Buffer& shownBuf);

// A clickable part of the tab strip.
struct TabHit {
  term::Rect rect;
  int index = 0;
  bool close = false;  // the close cross
};
std::vector<TabHit> tabHits(const Documents& docs, const term::Rect& strip);

// The parts of a frame, each drawn into the rectangle the layout gave it.
void drawMenuRow(const Context& ctx, term::Screen& scr, const term::Rect& r);
void drawTabs(const Context& ctx, term::Screen& scr, const term::Rect& r);
void drawEditor(const Context& ctx, term::Screen& scr, const Layout& l);
void drawStatus(const Context& ctx, term::Screen& scr, const term::Rect& r);

class Workspace : public Layer {
 public:
  bool Key(Context& ctx, const term::Event& e) override;
  bool Mouse(Context& ctx, const term::Event& e) override;
  bool Paste(Context& ctx, std::string_view text) override;
  void Settle(Context& ctx, int w, int h) override;
  void Draw(const Context& ctx, term::Screen& scr) const override;
  std::optional<CursorSpot> Cursor(const Context& ctx) const override;
  int WakeMs() const override { return preview_.WakeMs(); }

  // Any event but a mouse event, a resize or a focus change brings the view
  // back to the cursor, whichever layer takes it.
  void Saw(const term::Event& e);

 private:
  void editKey(Context& ctx, const term::Event& e);
  MouseHandler mouse_;
  PreviewPane preview_;
};

// Bookkeeping after a change of the current document.
void afterEdit(Context& ctx);
// True, with an alert, when the current document is read-only.
bool readOnlyGuard(Context& ctx);

}  // namespace kiv::ui
