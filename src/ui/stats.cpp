#include "ui/stats.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include <utf8proc.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/filebrowser.h"
#include "ui/textcopy.h"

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
        if (n->Task() != markdown::TaskNone) c.tasks++;
        if (n->Task() == markdown::TaskDone) c.done++;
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

bool isSpace(char32_t r) {
  if (r < 0x100) return r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0;
  auto c = utf8proc_category(static_cast<utf8proc_int32_t>(r));
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

// Line breaks, words and code points of valid UTF-8 text.
TextCounts countPart(std::string_view s) {
  TextCounts c;
  bool in = false;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t r;
    if (b < 0x80) {
      r = b;
      ++i;
    } else {
      r = buffer::DecodeRune(s, i);
    }
    c.Chars++;
    if (r == '\n') c.Lines++;
    const bool space = isSpace(r);
    if (!space && !in) c.Words++;
    in = !space;
  }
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

TextCounts countText(std::string_view text, bool finalNewline) {
  constexpr size_t kPart = 4 << 20;
  TextCounts total;
  // Parts end at a line break, which is white space: no word spans two.
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.size(), at + kPart);
    if (end < text.size()) {
      size_t nl = text.find('\n', end);
      end = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    const TextCounts c = countPart(text.substr(at, end - at));
    total.Lines += c.Lines;
    total.Words += c.Words;
    total.Chars += c.Chars;
    at = end;
  }
  // The text's line breaks are the lines less one, and one more after the
  // last line when the document ends with one.
  if (finalNewline) {
    total.Chars -= 1;
  } else {
    total.Lines += 1;
  }
  return total;
}

std::vector<std::string> statsLines(const TextCounts& text, const std::string& path,
                                    const buffer::FileInfoResult& disk, const markdown::Document& doc) {
  const counts c = countNodes(doc);
  const int64_t words = text.Words;
  std::vector<std::string> out = {
      row("File", path.empty() ? "(not saved yet)" : shortenTail(path, 46)),
      "",
      row("Lines", fmt::format("{}", text.Lines)),
      row("Words", fmt::format("{}", words)),
      row("Characters", fmt::format("{}", text.Chars)),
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
  // Copied without holding up the keys, then parsed and counted off the
  // loop, both at once; the statistics open when they are done.
  copyText(ctx, [](Context& ctx, std::shared_ptr<const std::string> text) {
    const buffer::Buffer& b = ctx.Docs().buf();
    const buffer::Buffer* buf = &b;
    ctx.Background([text, opts = ctx.Docs().Markdown(), path = b.Path(), disk = b.FileInfo(),
                    finalNewline = b.FinalNewline, buf]() -> Context::JobDone {
      std::optional<markdown::Document> doc;
      std::thread parse;
      try {
        parse = std::thread([&] { doc = markdown::ParseInPlace(*text, opts); });
      } catch (const std::system_error&) {
        doc = markdown::ParseInPlace(*text, opts);  // no thread to be had: one after the other
      }
      const TextCounts counts = countText(*text, finalNewline);
      if (parse.joinable()) parse.join();
      return [lines = statsLines(counts, path, disk, *doc), buf](Context& c) {
        if (&c.Docs().buf() != buf) return;
        auto d = std::make_unique<MessageDialog>();
        d->title = "Document statistics";
        d->lines = lines;
        d->buttons = {{"OK", nullptr}};
        c.Push(std::move(d));
      };
    });
  });
}

}  // namespace kiv::ui
