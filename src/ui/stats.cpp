#include "ui/stats.h"

#include <ctime>
#include <memory>

#include <fmt/format.h>

#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/filebrowser.h"

namespace kiv::ui {

namespace {

std::string row(std::string_view label, std::string_view value) { return fmt::format("{:<16}{}", label, value); }

// "3 Mar 2026 09:05" in local time, with English month names whatever the
// locale.
std::string modified(int64_t ns) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = static_cast<std::time_t>(ns / 1000000000);
  std::tm tm{};
  // Called on the main loop only, so the shared result is safe to copy.
  if (const std::tm* lt = std::localtime(&t)) tm = *lt;
  return fmt::format("{} {} {} {:02}:{:02}", tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour,
                     tm.tm_min);
}

struct counts {
  int64_t headings = 0, tasks = 0, done = 0, links = 0, images = 0, code = 0, tables = 0;
};

counts countNodes(const markdown::Document& doc) {
  counts c;
  markdown::Walk(doc.Root, [&c](const markdown::Node* n) {
    switch (n->Kind) {
      case markdown::KindHeading:
        c.headings++;
        break;
      case markdown::KindListItem:
        if (n->Task != markdown::TaskNone) c.tasks++;
        if (n->Task == markdown::TaskDone) c.done++;
        break;
      case markdown::KindLink:
      case markdown::KindWikiLink:
      case markdown::KindAutolink:
        c.links++;
        break;
      case markdown::KindImage:
        c.images++;
        break;
      case markdown::KindCodeBlock:
        c.code++;
        break;
      case markdown::KindTable:
        c.tables++;
        break;
      default:
        break;
    }
    return true;
  });
  return c;
}

}  // namespace

std::string readingTime(int64_t words) {
  const int64_t minutes = (words + 219) / 220;
  return minutes < 2 ? "under a minute" : fmt::format("{} minutes", minutes);
}

std::string tagSummary(const std::vector<std::string>& tags) {
  if (tags.empty()) return "none";
  const std::string joined = fmt::format("#{}", fmt::join(tags, ", #"));
  return joined.size() < 47 ? joined : fmt::format("{} tags", tags.size());
}

std::vector<std::string> statsLines(const buffer::Buffer& b, const markdown::Document& doc) {
  const counts c = countNodes(doc);
  const int64_t words = b.CountWords();
  std::vector<std::string> out = {
      row("File", b.Path().empty() ? "(not saved yet)" : shortenTail(b.Path(), 46)),
      "",
      row("Lines", fmt::format("{}", b.LineCount())),
      row("Words", fmt::format("{}", words)),
      row("Characters", fmt::format("{}", b.CountChars())),
      row("Reading time", readingTime(words)),
      "",
      row("Headings", fmt::format("{}", c.headings)),
      row("Tasks", fmt::format("{} ({} done)", c.tasks, c.done)),
      row("Links", fmt::format("{}", c.links)),
      row("Images", fmt::format("{}", c.images)),
      row("Code blocks", fmt::format("{}", c.code)),
      row("Tables", fmt::format("{}", c.tables)),
      row("Footnotes", fmt::format("{}", doc.FootnoteOrder.size())),
      row("Tags", tagSummary(doc.Tags)),
  };
  if (!b.Path().empty()) {
    if (auto fi = b.FileInfo(); fi.Ok) {
      out.push_back("");
      out.push_back(row("On disk", buffer::humanSize(fi.Size)));
      out.push_back(row("Modified", modified(fi.ModTimeNs)));
    }
  }
  return out;
}

void showStats(Context& ctx) {
  const buffer::Buffer& b = ctx.Docs().buf();
  const std::string text = b.Text();
  const markdown::Document doc = markdown::ParseInPlace(text, ctx.Docs().Markdown());
  auto d = std::make_unique<MessageDialog>();
  d->title = "Document statistics";
  d->lines = statsLines(b, doc);
  d->buttons = {{"OK", nullptr}};
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui
