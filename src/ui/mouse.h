// The mouse below the menu row: the wheel, the tab strip, and the text
// (clicks, double and triple clicks, dragging, the middle and right
// buttons, ticking task boxes and Ctrl+click on links). Layers above the
// workspace (dialogs, overlays, bars) take their own events first.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "buffer/buffer.h"
#include "buffer/line.h"
#include "markdown/options.h"
#include "term/event.h"
#include "ui/context.h"

namespace kiv::ui {

class PreviewPane;
struct Layout;

// Counts left presses in the text: one within 400 ms of the last, on the
// same row and at most a column away, is the next of a double or triple
// click.
class ClickCounter {
 public:
  using Clock = std::chrono::steady_clock;
  // The press's count: 1 single, 2 double, 3 or more triple.
  int Press(Clock::time_point now, int x, int y);
  int Count() const { return count_; }

 private:
  Clock::time_point at_{};
  int x_ = 0, y_ = 0;
  int count_ = 0;
};

// The column of the "[" of the task box that starts line l, when there is
// one within the columns [col - 3, col]: a click there ticks it.
std::optional<int64_t> taskBoxAt(const buffer::LineView& l, int64_t col);

// What a click on the character at p follows: the destination of the link
// there as the page links to it, or a wiki link's note. Nothing when no link
// with a target is there.
std::optional<std::string> linkTargetAt(const buffer::Buffer& b, buffer::Pos p, const markdown::Options& opts);

// True when target is an address the system opener takes (http, https,
// ftp, mailto), whatever its case.
bool isWebTarget(std::string_view target);
// The file a link to a local note names, as seen from the document at
// docPath (empty for an untitled one): a "#section" is dropped, %-escapes decoded, ".md" added to a name without an extension,
// and a relative target joined onto the document's folder.
std::string localTarget(std::string_view target, std::string_view docPath);

// Follows a link target: web addresses go to the system opener (with an
// argument list, never through a shell), anything else opens as a file in
// a tab.
void followTarget(Context& ctx, std::string_view target);

// The workspace's mouse: what a click started and whether the wheel moved
// the view off the cursor.
class MouseHandler {
 public:
  // Takes every event that reaches the workspace.
  bool Handle(Context& ctx, const term::Event& e, PreviewPane& preview);

  bool Dragging() const { return dragging_; }
  // The wheel moved the view away from the cursor; frames leave it there
  // until the next key or click.
  bool scrolledAway = false;

 private:
  void wheel(Context& ctx, const term::Event& e, const Layout& l);
  void tabClick(Context& ctx, const term::Event& e, const Layout& l);
  void text(Context& ctx, const term::Event& e, const Layout& l);
  void press(Context& ctx, const term::Event& e, const Layout& l, bool inGutter);
  void drag(Context& ctx, const term::Event& e, const Layout& l);

  ClickCounter clicks_;
  bool dragging_ = false;
};

}  // namespace kiv::ui
