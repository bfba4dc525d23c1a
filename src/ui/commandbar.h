// The slash-command bar: one row above the status line where "/goto 120" or
// "/theme paper" is typed, with the matching commands listed above it. The
// commands are the action table's rows that have a command bar word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/actions.h"
#include "ui/context.h"
#include "ui/layer.h"
#include "ui/widgets.h"

namespace kiv::ui {

// The rows with a command bar word, in the order the suggestions and the
// help list them.
const std::vector<const ActionRow*>& Commands();

// The command a typed word names: an exact name or alias, else the only
// name that begins with it; nullptr when none or several do.
const ActionRow* lookupCommand(std::string_view word);

// Runs a command line such as "/goto 12", ":w" or "/120".
void RunCommand(Context& ctx, std::string_view text);

// An on/off argument; anything else, the empty text too, flips current.
bool parseToggle(std::string_view text, bool current);

// Opens the bar with text typed, the cursor at its end; an open bar gets
// the text instead.
void openCommandBar(Context& ctx, std::string_view text);

class CommandBar : public Layer {
 public:
  explicit CommandBar(Context& ctx);
  ~CommandBar() override;

  bool Key(Context& ctx, const term::Event& e) override;
  bool Mouse(Context& ctx, const term::Event& e) override;
  bool Paste(Context& ctx, std::string_view text) override;
  void Settle(Context& ctx, int w, int h) override;
  void Draw(const Context& ctx, term::Screen& scr) const override;
  std::optional<CursorSpot> Cursor(const Context& ctx) const override;

  // Recomputes the suggestions from the field's text.
  void refresh();
  void setText(std::string_view text);

  TextField field;
  std::vector<const ActionRow*> suggestions;
  int sel = 0;

 private:
  struct Geometry {
    term::Rect bar, list;  // list: empty without suggestions
    int fieldW = 0;
    bool hint = false;
    int first = 0;  // the first suggestion shown
  };
  Geometry geometry(const Context& ctx, int W, int H) const;
  void complete();

  Chrome* chrome_;
};

}  // namespace kiv::ui
