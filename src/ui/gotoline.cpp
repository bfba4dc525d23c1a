#include "ui/gotoline.h"

#include <algorithm>
#include <memory>

#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/numbers.h"
#include "ui/util.h"

namespace kiv::ui {

namespace {

}  // namespace

void moveToLine(Context& ctx, int64_t n) {
  editor::View& v = ctx.Docs().view();
  // Clamped here too: the view computes n - 1, which a saturated number
  // from a very long typed line would overflow.
  v.MoveToLine(std::clamp<int64_t>(n, 1, ctx.Docs().buf().LineCount()), false);
  v.EnsureVisible();
}

void goToLine(Context& ctx, std::string_view text) {
  auto n = parseWhole(trimSpace(text));
  if (!n) {
    ctx.Notifyf(msgAlert, "{:?} is not a line number", text);
    return;
  }
  moveToLine(ctx, *n);
}

void promptGotoLine(Context& ctx) {
  auto d = std::make_unique<InputDialog>();
  d->title = "Go to line";
  d->prompt = fmt::format("Line number (1 to {})", ctx.Docs().buf().LineCount());
  d->buttons = {{"OK", nullptr}, {"Cancel", nullptr, ButtonRole::Cancel}};
  d->onAccept = [](Context& c, const std::string& text) { goToLine(c, text); };
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui
