/*
 * Pushes an input dialog asking for a link destination, prefilled from the clipboard only when it
 * holds a URL; on OK the trimmed text goes in as a link in the current view, followed by the
 * after-edit step.
 */
#include <memory>
#include <string>

#include "editor/actions.h"
#include "sys/clipboard.h"
#include "ui/dialog.h"
#include "ui/format.h"

namespace kiv::ui {

// A web address on the clipboard is the likely destination.
void promptLink(Context& ctx) {
  auto d = std::make_unique<InputDialog>();
  d->title = "Insert link";
  d->prompt = "Destination (URL or path)";
  d->buttons = {{"OK", nullptr}, {"Cancel", nullptr, ButtonRole::Cancel}};
  std::string clip(trimArg(sys::Paste()));
  if (editor::isURL(clip)) d->field.set(clip);
  d->onAccept = [](Context& c, const std::string& text) {
    c.Docs().view().InsertLink(trimArg(text));
    afterEdit(c);
  };
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui
