// One thing on screen that takes input: the editor at the bottom, a bar, a
// menu, a dialog or an overlay above it. The application keeps them in one
// stack: events go from the top down until a layer takes them, drawing goes
// from the bottom up, and the cursor comes from the topmost layer that has
// a say about it.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "term/event.h"
#include "term/screen.h"

namespace kiv::ui {

class Context;

// Where a layer wants the terminal cursor.
struct CursorSpot {
  bool Visible = false;  // false: hidden
  int X = 0, Y = 0;
  term::CursorShape Shape = term::CursorBar;
};

class Layer {
 public:
  virtual ~Layer() = default;

  // Each returns whether the layer took the event. A modal layer takes
  // everything; a bar passes on what it does not own, so that bound keys
  // still reach the actions and then the editor.
  virtual bool Key(Context& ctx, const term::Event& e) = 0;
  virtual bool Mouse(Context& ctx, const term::Event& e) = 0;
  virtual bool Paste(Context& ctx, std::string_view text) = 0;

  // The loop's step before a frame: keep what this layer shows in view of
  // a screen of w by h cells (scroll a list or a field to its selection).
  virtual void Settle(Context& /*ctx*/, int /*w*/, int /*h*/) {}
  // Draws over what the layers below drew; changes nothing but the screen.
  virtual void Draw(const Context& ctx, term::Screen& scr) const = 0;
  // Where the cursor goes; nothing: the layer below decides.
  virtual std::optional<CursorSpot> Cursor(const Context& ctx) const = 0;
  // The longest the loop may wait for input before this layer needs another
  // frame (work under way in the background); negative: no limit.
  virtual int WakeMs() const { return -1; }
  // The layer follows the pointer with no button held (an open menu, the
  // graph's hovered note). Only while such a layer is on top does the
  // terminal report that motion, so elsewhere a moving pointer costs no
  // frames.
  virtual bool WantsHover() const { return false; }

  // Closes the layer (the escape action on the topmost one); a layer that
  // leaves something behind, such as a search's highlighting, clears it.
  virtual void Close(Context& ctx);

  // Work left between events, such as a search going through a long
  // document: Busy says there is some; Work does a part of it and returns
  // by the deadline, so the loop can draw and read keys in between.
  virtual bool Busy() const { return false; }
  virtual void Work(Context& /*ctx*/, std::chrono::steady_clock::time_point /*deadline*/) {}

  // Set once a frame has shown the layer: a click cannot hit what the user
  // has not seen yet.
  bool Shown = false;
};

}  // namespace kiv::ui
