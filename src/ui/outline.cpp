/*
 * Builds a jump list from the document's headings: the text is copied, parsed for headings on a
 * background job, and the items come back to the loop to open as a dialog. Each item's value is
 * its heading's 1-based line, read both to preselect the item near the cursor and to move there on
 * a pick.
 */
#include "ui/outline.h"

#include <memory>

#include "markdown/headings.h"
#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/gotoline.h"
#include "ui/numbers.h"
#include "ui/textcopy.h"

namespace kiv::ui {

namespace {

// Given to copyText and checked with endTextRequest on return, so the outline opens only when that
// check passes.
constexpr const char* kOutlineRequest = "outline";

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<ListItem> outlineItems(const markdown::Document& doc) {
  std::vector<ListItem> out;
  markdown::Walk(doc.Root, [&out](const markdown::Node* n) {
    if (n->Kind != markdown::KindHeading) return true;
    const std::string text = markdown::Text(n);
    std::string_view t = trim(text);
    const int level = std::max(n->Level(), 1);
    const int line = n->SourceLine() + 1;
    out.push_back({std::string(static_cast<size_t>(level), '#') + " " + std::string(t.empty() ? "(untitled)" : t),
                   fmt::format("line {}", line), std::to_string(line), level - 1});
    return false;
  });
  return out;
}

int outlineStart(const std::vector<ListItem>& items, int64_t line) {
  int at = 0;
  for (int i = 0; i < static_cast<int>(items.size()); i++) {
    auto n = parseWhole(items[static_cast<size_t>(i)].Value);
    if (n && *n - 1 <= line) at = i;
  }
  return at;
}

namespace {

void presentOutline(Context& ctx, std::vector<ListItem> items) {
  Documents& docs = ctx.Docs();
  if (items.empty()) {
    auto d = std::make_unique<MessageDialog>();
    d->title = "Document outline";
    d->lines = {"This document has no headings yet.", "",
                fmt::format("Press {} to make the current line a heading.", ActionKey(ActHeading1))};
    d->buttons = {{"OK", nullptr}};
    ctx.Push(std::move(d));
    return;
  }
  auto d = std::make_unique<ListDialog>();
  d->title = "Document outline";
  d->prompt = "Filter headings";
  // Read before items is moved into the list.
  const int start = outlineStart(items, docs.view().Cursor.Line);
  d->list.items = std::move(items);
  d->refilter();
  d->list.sel = start;
  d->focusList = true;
  d->onPick = [](Context& c, const ListItem& it) {
    if (auto n = parseWhole(it.Value)) {
      moveToLine(c, *n);
      c.Docs().view().CenterCursor();
    }
  };
  ctx.Push(std::move(d));
}

}  // namespace

void showOutline(Context& ctx) {
  // Copied without holding up the keys, then read for its headings off the
  // loop (only the blocks and the headings' own text); the outline opens
  // when that is done, over the same document.
  copyText(ctx, kOutlineRequest, [](Context& ctx, std::shared_ptr<const std::string> text) {
    // Only the buffer's address is kept, to compare on return: when another buffer is current by
    // then, the items are dropped.
    const buffer::Buffer* buf = &ctx.Docs().buf();
    ctx.Background([text, opts = ctx.Docs().Markdown(), buf]() -> Context::JobDone {
      const markdown::Document doc = markdown::ParseHeadings(*text, opts);
      return [items = outlineItems(doc), buf](Context& c) mutable {
        if (endTextRequest(c, kOutlineRequest) && &c.Docs().buf() == buf) presentOutline(c, std::move(items));
      };
    });
  });
}

}  // namespace kiv::ui
