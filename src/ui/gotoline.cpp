#include "ui/gotoline.h"

#include <algorithm>
#include <memory>

#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/numbers.h"

namespace kiv::ui {

namespace {

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

void moveToLine(Context& ctx, int64_t n) {
  editor::View& v = ctx.Docs().view();
  // Clamped here too: the view computes n - 1, which a saturated number
  // from a very long typed line would overflow.
  v.MoveToLine(std::clamp<int64_t>(n, 1, ctx.Docs().buf().LineCount()), false);
  v.EnsureVisible();
}

void goToLine(Context& ctx, std::string_view text) {
  auto n = parseWhole(trim(text));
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
