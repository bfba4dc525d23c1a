/*
 * Asks for a table size in a dialog prefilled with "3 2", then inserts that table into the current
 * view and runs afterEdit.
 */
#include <memory>
#include <string>

#include "ui/dialog.h"
#include "ui/format.h"

namespace kiv::ui {

void promptTable(Context& ctx) {
  auto d = std::make_unique<InputDialog>();
  d->title = "Insert table";
  d->prompt = "Columns and rows, for example: 3 2";
  d->buttons = {{"OK", nullptr}, {"Cancel", nullptr, ButtonRole::Cancel}};
  d->field.set("3 2");
  d->onAccept = [](Context& c, const std::string& text) {
    auto size = parseTableSize(text);
    // Text that parseTableSize rejects only raises the alert, and nothing is inserted.
    if (!size.ok()) {
      c.Notify(msgAlert, "Use 1 to 20 columns and 1 to 100 rows");
      return;
    }
    c.Docs().view().InsertTable(size->Columns, size->Rows);
    afterEdit(c);
  };
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui
