/*
 * Opens a dialog, prefilled with the selected text, that inserts a wikilink into the current view;
 * on accept the trimmed entry goes to InsertWikiLink and afterEdit brings the cursor into view.
 */
#include <memory>
#include <string>

#include "buffer/text.h"
#include "ui/dialog.h"
#include "ui/format.h"

namespace kiv::ui {

void promptWikiLink(Context& ctx) {
  auto d = std::make_unique<InputDialog>();
  d->title = "Insert wikilink";
  d->prompt = "Note name (Note, Note#Heading or Note|alias)";
  d->buttons = {{"OK", nullptr}, {"Cancel", nullptr, ButtonRole::Cancel}};
  d->field.set(buffer::AsText(ctx.Docs().view().SelectedText()));
  d->onAccept = [](Context& c, const std::string& text) {
    c.Docs().view().InsertWikiLink(trimArg(text));
    afterEdit(c);
  };
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui
