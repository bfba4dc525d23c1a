#include "ui/stats.h"

#include <ctime>
#include <memory>

#include <fmt/chrono.h>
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
  // fmt's local time is safe on any task, unlike the C library's.
  const std::tm tm = fmt::localtime(static_cast<std::time_t>(ns / 1000000000));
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

std::vector<std::string> statsLines(const buffer::Buffer& b, const std::string& path,
                                    const buffer::FileInfoResult& disk, const markdown::Document& doc) {
  const counts c = countNodes(doc);
  const int64_t words = b.CountWords();
  std::vector<std::string> out = {
      row("File", path.empty() ? "(not saved yet)" : shortenTail(path, 46)),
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
  if (!path.empty() && disk.Ok) {
    out.push_back("");
    out.push_back(row("On disk", buffer::humanSize(disk.Size)));
    out.push_back(row("Modified", modified(disk.ModTimeNs)));
  }
  return out;
}

void showStats(Context& ctx) {
  const buffer::Buffer& b = ctx.Docs().buf();
  // Counting and parsing a huge document takes a while: both run on a copy,
  // off the loop, and the statistics open when they are done.
  const buffer::Buffer* buf = &b;
  ctx.Background([text = b.Text(), opts = ctx.Docs().Markdown(), path = b.Path(), disk = b.FileInfo(),
                  buf]() -> Context::JobDone {
    auto copy = buffer::FromBytes(text);
    const markdown::Document doc = markdown::ParseInPlace(text, opts);
    if (!copy) return {};
    return [lines = statsLines(**copy, path, disk, doc), buf](Context& c) {
      if (&c.Docs().buf() != buf) return;
      auto d = std::make_unique<MessageDialog>();
      d->title = "Document statistics";
      d->lines = lines;
      d->buttons = {{"OK", nullptr}};
      c.Push(std::move(d));
    };
  });
}

}  // namespace kiv::ui
