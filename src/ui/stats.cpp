#include "ui/stats.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>


#include <fmt/chrono.h>
#include <fmt/format.h>

#include "sys/text.h"
#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/filebrowser.h"
#include "ui/textcopy.h"

namespace kiv::ui {

namespace {

constexpr const char* kStatsRequest = "statistics";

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

// Runs fn on a thread of its own, or at once when there is none to be had;
// join waits for it.
class helper {
 public:
  template <class F>
  explicit helper(F fn) {
    try {
      thread_ = std::thread(fn);  // a copy: fn is still whole when no thread starts
    } catch (const std::system_error&) {
      fn();
    }
  }
  ~helper() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

void countIn(const markdown::Node* n, NodeCounts& c) {
  markdown::Walk(n, [&c](const markdown::Node* n) {
    switch (n->Kind) {
      case markdown::KindHeading:
        c.Headings++;
        break;
      case markdown::KindListItem:
        if (n->Task() != markdown::TaskNone) c.Tasks++;
        if (n->Task() == markdown::TaskDone) c.Done++;
        break;
      case markdown::KindLink:
      case markdown::KindWikiLink:
      case markdown::KindAutolink:
        c.Links++;
        break;
      case markdown::KindImage:
        c.Images++;
        break;
      case markdown::KindCodeBlock:
        c.Code++;
        break;
      case markdown::KindTable:
        c.Tables++;
        break;
      default:
        break;
    }
    return true;
  });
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
    const sys::TextCounts c = sys::CountText(text.substr(at, end - at), true);
    total.Lines += c.LineFeeds;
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

NodeCounts countNodes(const markdown::Document& doc) {
  // A long document's top-level blocks are counted in two runs at once.
  const markdown::NodeList& top = doc.Root->Children();
  auto count = [](const markdown::Node* from, const markdown::Node* to, NodeCounts& c) {
    for (const markdown::Node* n = from; n != to; n = n->next) countIn(n, c);
  };
  NodeCounts head, tail;
  if (top.size() < 10000) {
    count(top.first, nullptr, head);
    return head;
  }
  const markdown::Node* middle = top.first;
  for (size_t i = 0; i < top.size() / 2; i++) middle = middle->next;
  {
    helper other([&] { count(middle, nullptr, tail); });
    count(top.first, middle, head);
  }
  return {head.Headings + tail.Headings, head.Tasks + tail.Tasks, head.Done + tail.Done, head.Links + tail.Links,
          head.Images + tail.Images,     head.Code + tail.Code,   head.Tables + tail.Tables};
}

std::vector<std::string> statsLines(const TextCounts& text, const NodeCounts& c, const std::string& path,
                                    const buffer::FileInfoResult& disk, const markdown::Document& doc) {
  const int64_t words = text.Words;
  std::vector<std::string> out = {
      row("File", path.empty() ? "(not saved yet)" : shortenTail(path, 46)),
      "",
      row("Lines", fmt::format("{}", text.Lines)),
      row("Words", fmt::format("{}", words)),
      row("Characters", fmt::format("{}", text.Chars)),
      row("Reading time", readingTime(words)),
      "",
      row("Headings", fmt::format("{}", c.Headings)),
      row("Tasks", fmt::format("{} ({} done)", c.Tasks, c.Done)),
      row("Links", fmt::format("{}", c.Links)),
      row("Images", fmt::format("{}", c.Images)),
      row("Code blocks", fmt::format("{}", c.Code)),
      row("Tables", fmt::format("{}", c.Tables)),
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
  // Copied without holding up the keys, then parsed (on two threads) and
  // counted off the loop; the statistics open when they are done.
  copyText(ctx, kStatsRequest, [](Context& ctx, std::shared_ptr<const std::string> text) {
    const buffer::Buffer& b = ctx.Docs().buf();
    const buffer::Buffer* buf = &b;
    ctx.Background([text, opts = ctx.Docs().Markdown(), path = b.Path(), disk = b.FileInfo(),
                    finalNewline = b.FinalNewline, buf]() -> Context::JobDone {
      TextCounts counts;
      markdown::ParseHooks hooks;
      hooks.Threads = 2;
      std::optional<markdown::Document> doc;
      {
        helper other([&] { counts = countText(*text, finalNewline); });
        doc = markdown::ParseInPlace(*text, opts, hooks);
      }
      return [lines = statsLines(counts, countNodes(*doc), path, disk, *doc), buf](Context& c) {
        if (!endTextRequest(c, kStatsRequest) || &c.Docs().buf() != buf) return;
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
