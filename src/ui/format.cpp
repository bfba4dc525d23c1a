/*
 * Command handlers for the Markdown edits: each checks the read-only guard, calls one editor::View
 * method on the current document, then runs afterEdit. Arguments from the command bar are trimmed
 * with trimArg and read as numbers with wholeNumber, which parseTableSize uses for "columns rows".
 * insertOrAsk lets the inserts that take one text share the rule: an argument inserts at once, a
 * blank one opens the prompt.
 */
#include "ui/format.h"

#include <charconv>
#include <string>

#include "ui/actions.h"

namespace kiv::ui {
namespace {

// A whole decimal number with an optional sign. A number too long for any
// integer is too large, never wrapped round.
enum class numberKind { none, value, tooLarge };
// from_chars does not take a leading '+', so it is stripped here, and "+" or "+-3" is none. Any
// trailing character is none; "99999999999999999999" is tooLarge, not a wrapped value.
numberKind wholeNumber(std::string_view s, int64_t& out) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.empty() || s[0] < '0' || s[0] > '9') return numberKind::none;
  }
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (end != s.data() + s.size()) return numberKind::none;
  if (ec == std::errc::result_out_of_range) return numberKind::tooLarge;
  return ec == std::errc() ? numberKind::value : numberKind::none;
}

editor::View& view(Context& ctx) { return ctx.Docs().view(); }

}  // namespace

std::string_view trimArg(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  size_t a = s.find_first_not_of(kSpace);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(kSpace) - a + 1);
}

sys::Result<TableSize> parseTableSize(std::string_view text) {
  TableSize size;
  bool inRange = true;
  std::string_view rest = text;
  // Reads at most two words, columns then rows; later words are ignored. "4 x" gives 4 columns and
  // the default 2 rows, while "0 5" or "25 3" fails the range.
  for (int i = 0; i < 2; ++i) {
    rest = trimArg(rest);
    size_t blank = rest.find_first_of(" \t\r\n\v\f");
    std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank);
    int64_t v = 0;
    const int64_t most = i == 0 ? 20 : 100;
    switch (wholeNumber(word, v)) {
      case numberKind::none: break;
      case numberKind::tooLarge: inRange = false; break;
      case numberKind::value:
        if (v < 1 || v > most) inRange = false;
        else (i == 0 ? size.Columns : size.Rows) = static_cast<int>(v);
        break;
    }
  }
  if (!inRange) return sys::Error("use 1 to 20 columns and 1 to 100 rows");
  return size;
}

// afterEdit runs even when the cursor was not in a table.
void formatTable(Context& ctx, std::string_view) {
  if (readOnlyGuard(ctx)) return;
  if (view(ctx).FormatTable()) {
    ctx.Notify(msgOK, "Table reformatted");
  } else {
    ctx.Notify(msgInfo, "The cursor is not in a table");
  }
  afterEdit(ctx);
}

void renumberLists(Context& ctx, std::string_view) {
  if (readOnlyGuard(ctx)) return;
  ctx.Notifyf(msgOK, "Renumbered {} list(s)", view(ctx).RenumberLists());
  afterEdit(ctx);
}

// The level is checked before the read-only guard, so a bad argument gets the level message even
// on a read-only document; 0 removes the heading, 1 to 6 toggles that level.
void cmdHeading(Context& ctx, std::string_view args) {
  int64_t n = -1;
  if (wholeNumber(trimArg(args), n) != numberKind::value || n < 0 || n > 6) {
    ctx.Notify(msgAlert, "Give a heading level from 1 to 6, or 0 to remove it");
    return;
  }
  if (readOnlyGuard(ctx)) return;
  if (n == 0) {
    view(ctx).RemoveHeading();
  } else {
    view(ctx).ToggleHeading(static_cast<int>(n));
  }
  afterEdit(ctx);
}

// The inserts that take one text: at once with an argument, else its prompt.
namespace {
// The member pointer picks which View insert runs; only the prompt differs between the commands.
template <void (editor::View::*Insert)(std::string_view)>
void insertOrAsk(Context& ctx, std::string_view args, void (*prompt)(Context&)) {
  if (readOnlyGuard(ctx)) return;
  args = trimArg(args);
  if (args.empty()) {
    prompt(ctx);
    return;
  }
  (view(ctx).*Insert)(args);
  afterEdit(ctx);
}
}  // namespace

void cmdCodeBlock(Context& ctx, std::string_view args) {
  insertOrAsk<&editor::View::InsertCodeBlock>(ctx, args, promptCodeBlock);
}
void cmdLink(Context& ctx, std::string_view args) { insertOrAsk<&editor::View::InsertLink>(ctx, args, promptLink); }
void cmdWikiLink(Context& ctx, std::string_view args) {
  insertOrAsk<&editor::View::InsertWikiLink>(ctx, args, promptWikiLink);
}
void cmdImage(Context& ctx, std::string_view args) { insertOrAsk<&editor::View::InsertImage>(ctx, args, promptImage); }
void cmdCallout(Context& ctx, std::string_view args) {
  insertOrAsk<&editor::View::InsertCallout>(ctx, args, promptCallout);
}

// A blank argument opens the table prompt; a size out of range gets an alert and inserts nothing.
void cmdTable(Context& ctx, std::string_view args) {
  if (readOnlyGuard(ctx)) return;
  if (trimArg(args).empty()) {
    promptTable(ctx);
    return;
  }
  auto size = parseTableSize(args);
  if (!size.ok()) {
    ctx.Notify(msgAlert, "Use 1 to 20 columns and 1 to 100 rows");
    return;
  }
  view(ctx).InsertTable(size->Columns, size->Rows);
  afterEdit(ctx);
}

}  // namespace kiv::ui
