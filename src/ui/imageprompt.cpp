/*
 * Shows an input dialog for an image path or URL; on accept, passes the text through trimArg,
 * inserts it into the current view and runs afterEdit.
 */
#include <memory>
#include <string>

#include "ui/dialog.h"
#include "ui/format.h"

namespace kiv::ui {

void promptImage(Context& ctx) {
  auto d = std::make_unique<InputDialog>();
  d->title = "Insert image";
  d->prompt = "Image path or URL";
  d->buttons = {{"OK", nullptr}, {"Cancel", nullptr, ButtonRole::Cancel}};
  d->onAccept = [](Context& c, const std::string& text) {
    c.Docs().view().InsertImage(trimArg(text));
    afterEdit(c);
  };
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui
