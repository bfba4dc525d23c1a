/*
 * Finds the notes in the vault index that link to a given note and lists them. showBacklinks makes
 * sure the index exists and looks the note up in it. showBacklinksFor then either shows a message
 * when nothing links there, or gathers the linking notes with backlinkSources. A background job
 * reads those files through backlinkItems, and the loop gets back a closure that pushes a
 * filterable list. Picking an entry passes its "path:line" value through splitPathLine and opens
 * that file at that line.
 */
#include "ui/backlinks.h"

#include <algorithm>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "sys/file.h"
#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/files.h"
#include "ui/gotoline.h"
#include "ui/numbers.h"
#include "ui/util.h"
#include "ui/vaultindex.h"
#include "ui/workspace.h"

namespace kiv::ui {

namespace {

// plural(1, "note") gives "1 note" and plural(3, "note") gives "3 notes".
std::string plural(size_t n, std::string_view word) {
  return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s");
}

std::string vaultLine(const vault::Index& ix) { return "Vault: " + shortenLeft(ix.Root, 56); }

// Line n (0-based) of text, "\r\n" read as "\n"; nothing past the end.
std::optional<std::string_view> lineOf(std::string_view text, int n) {
  size_t at = 0;
  for (int i = 0; i < n; i++) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) return std::nullopt;
    at = nl + 1;
  }
  if (at >= text.size() && n > 0) return std::nullopt;
  size_t end = text.find('\n', at);
  std::string_view line = text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void message(Context& ctx, std::vector<std::string> lines) {
  auto d = std::make_unique<MessageDialog>();
  d->title = "Backlinks";
  d->lines = std::move(lines);
  d->buttons = {{"OK", nullptr}};
  ctx.Push(std::move(d));
}

void openPlace(Context& ctx, const ListItem& it) {
  auto [path, line] = splitPathLine(it.Value);
  openPath(ctx, path);
  // Opening can fail (the note is gone); the cursor stays where it was then.
  if (line <= 0 || !ctx.Docs().buf().IsFile(path)) return;
  moveToLine(ctx, line);
  ctx.Docs().view().CenterCursor();
}

void showBacklinksFor(Context& ctx, const vault::Index& ix, int note) {
  const vault::Note& n = ix.Notes[static_cast<size_t>(note)];
  const std::vector<int>& from = ix.Backlinks[static_cast<size_t>(note)];
  if (from.empty()) {
    std::vector<std::string> lines = {"Nothing in the vault links to " + n.Base + ".", "", vaultLine(ix),
                                      fmt::format("Indexed {}.", plural(ix.Notes.size(), "note"))};
    // A set, so a note linked several times counts once; unresolved links (To < 0) and links to
    // the note itself are not counted.
    std::set<int> out;
    for (const vault::Link& l : n.Links) {
      if (l.To >= 0 && l.To != note) out.insert(l.To);
    }
    if (!out.empty()) {
      lines.push_back("");
      lines.push_back(fmt::format("This note links out to {}.", plural(out.size(), "other")));
    }
    message(ctx, std::move(lines));
    return;
  }
  std::string title = fmt::format("Backlinks to {} — {}", n.Base, plural(from.size(), "note"));
  // The linking lines come from the files themselves, read off the loop.
  ctx.Background([sources = backlinkSources(ix, note), title = std::move(title)]() -> Context::JobDone {
    return [items = backlinkItems(sources), title](Context& c) mutable {
      auto d = std::make_unique<ListDialog>();
      d->title = title;
      d->prompt = "Filter";
      d->list.items = std::move(items);
      d->refilter();
      d->focusList = true;
      d->onPick = openPlace;
      c.Push(std::move(d));
    };
  });
}

}  // namespace

std::vector<BacklinkSource> backlinkSources(const vault::Index& ix, int note) {
  std::vector<BacklinkSource> out;
  if (note < 0 || static_cast<size_t>(note) >= ix.Notes.size()) return out;
  for (int from : ix.Backlinks[static_cast<size_t>(note)]) {
    const vault::Note& src = ix.Notes[static_cast<size_t>(from)];
    BacklinkSource s;
    s.Path = src.Path;
    // The title alone when it equals the base name, otherwise "Title (base)".
    s.Label = src.Title == src.Base ? src.Title : fmt::format("{} ({})", src.Title, src.Base);
    for (const vault::Link& l : src.Links) {
      // One entry per link, so a line that links twice is listed twice.
      if (l.To == note) s.Lines.push_back(l.Line);
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<ListItem> backlinkItems(const std::vector<BacklinkSource>& sources) {
  std::vector<ListItem> out;
  for (const BacklinkSource& s : sources) {
    // A note that is gone or unreadable still lists its links, without text.
    auto text = sys::ReadFile(s.Path, vault::kMaxNoteSize);
    for (int line : s.Lines) {
      std::string value = fmt::format("{}:{}", s.Path, line + 1);
      // The label row and the row of the line's text share one value, so picking either opens the
      // same place.
      out.push_back({vault::ValidUTF8(s.Label), fmt::format("line {}", line + 1), value, 0});
      if (!text) continue;
      auto l = lineOf(*text, line);
      if (!l) continue;
      std::string_view t = trimSpace(*l);
      // The text row is left out when the line is blank or cannot be read.
      if (!t.empty()) out.push_back({vault::ValidUTF8(t), "", value, 1});
    }
  }
  return out;
}

std::pair<std::string, int64_t> splitPathLine(std::string_view value) {
  // The last colon is used, so colons inside the path stay part of it. A colon at the very start
  // means there is no line number.
  size_t colon = value.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return {std::string(value), 0};
  std::string_view num = value.substr(colon + 1);
  if (num.empty() || !std::all_of(num.begin(), num.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {std::string(value), 0};
  }
  return {std::string(value.substr(0, colon)), parseWhole(num).value_or(0)};
}

void showBacklinks(Context& ctx, std::string_view notePath) {
  const buffer::Buffer& b = ctx.Docs().buf();
  // An empty argument means the current document.
  std::string path = notePath.empty() ? b.Path() : std::string(notePath);
  // Nothing to look up without a file: no need to index for that.
  if (path.empty()) {
    ctx.Notify(msgAlert, "Save this document before looking for backlinks");
    return;
  }
  std::string name = notePath.empty() ? b.DisplayName() : sys::Base(path);
  ctx.Vault().Ensure(ctx, false, [path, name](Context& c, const vault::Index& ix) {
    // The note is looked up by path in the index handed to this callback.
    auto note = ix.Find(path);
    if (!note) {
      message(c, {name + " is not inside the vault.", "", vaultLine(ix), "",
                  "Open a document within that folder, or start kiv with", "--vault pointing at your notes."});
      return;
    }
    showBacklinksFor(c, ix, *note);
  });
}

}  // namespace kiv::ui
