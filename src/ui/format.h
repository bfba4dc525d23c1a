// The Markdown actions: formatting the current document, inserting links,
// blocks and tables, with the command bar's argument where one is given.
#pragma once

#include <string_view>

#include "editor/view.h"
#include "sys/result.h"
#include "ui/context.h"
#include "ui/documents.h"
#include "ui/workspace.h"

namespace kiv::ui {

// An edit of the current view, refused with an alert on a read-only document.
template <void (editor::View::*Op)()>
void viewEdit(Context& ctx, std::string_view) {
  if (readOnlyGuard(ctx)) return;
  (ctx.Docs().view().*Op)();
  afterEdit(ctx);
}

template <int Level>
void setHeadingLevel(Context& ctx, std::string_view) {
  if (readOnlyGuard(ctx)) return;
  ctx.Docs().view().ToggleHeading(Level);
  afterEdit(ctx);
}

void formatTable(Context& ctx, std::string_view args);
void renumberLists(Context& ctx, std::string_view args);

// With an argument they insert at once; without, they ask for it.
void cmdHeading(Context& ctx, std::string_view args);
void cmdCodeBlock(Context& ctx, std::string_view args);
void cmdLink(Context& ctx, std::string_view args);
void cmdWikiLink(Context& ctx, std::string_view args);
void cmdImage(Context& ctx, std::string_view args);
void cmdTable(Context& ctx, std::string_view args);
void cmdCallout(Context& ctx, std::string_view args);

// Text without white space at either end, as arguments and prompts take it.
std::string_view trimArg(std::string_view s);

struct TableSize {
  int Columns = 3;
  int Rows = 2;
};
// "columns rows" as typed: a missing or non-numeric value keeps its default
// (3 columns, 2 rows); numbers outside 1 to 20 columns and 1 to 100 rows,
// however long, are an error.
sys::Result<TableSize> parseTableSize(std::string_view text);

// The prompts and pickers that collect what an insert needs.
void promptLink(Context& ctx);
void promptWikiLink(Context& ctx);
void promptImage(Context& ctx);
void promptTable(Context& ctx);
void promptCallout(Context& ctx);
void promptCodeBlock(Context& ctx);

}  // namespace kiv::ui
