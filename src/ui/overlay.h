// A large read-only page over everything else: the help screens. It takes
// every event while it is open.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/actions.h"
#include "ui/layer.h"

namespace kiv::ui {

enum olKind : int { olBlank = 0, olHeading, olAccent, olText, olDim, olKey, olRule };

struct olLine {
  olKind kind = olBlank;
  std::string a, b;
};

class Overlay : public Layer {
 public:
  Overlay(std::string title, std::vector<olLine> lines);

  std::string title;
  std::string footer;
  std::vector<olLine> lines;
  int top = 0;
  int keyWidth = 0;
  // The help action that shows this page (ActHelp, ActKeys), or ActNone:
  // the key of the other one switches to it, its own key closes the page.
  Action page = ActNone;

  bool Key(Context& ctx, const term::Event& e) override;
  bool Mouse(Context& ctx, const term::Event& e) override;
  bool Paste(Context&, std::string_view) override { return true; }
  void Settle(Context& ctx, int w, int h) override;
  void Draw(const Context& ctx, term::Screen& scr) const override;
  std::optional<CursorSpot> Cursor(const Context&) const override { return CursorSpot{}; }

  // The columns a page's lines get on a screen W cells wide.
  static int TextWidth(int W) { return std::max(box(W, 1).W - 6, 1); }

 private:
  static term::Rect box(int W, int H);
  int lastTop(int H) const;
};

}  // namespace kiv::ui
