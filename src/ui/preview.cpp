#include "ui/preview.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "markdown/ast.h"
#include "term/width.h"
#include "ui/context.h"
#include "ui/documents.h"
#include "ui/workspace.h"

namespace kiv::ui {

// One build: shared lines in, a finished source out. The main loop hands
// it over whole and reads the source only once done is set.
struct previewJob {
  std::shared_ptr<PreviewSource> src;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
  bool ok = false;  // false when cancelled
};

// The one thread that builds: at most one build runs at a time, and a
// newer job replaces a waiting one and abandons a running one.
class previewWorker {
 public:
  previewWorker() : thread_([this] { run(); }) {}
  ~previewWorker() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
      if (next_) next_->cancelled = true;
      if (running_) running_->cancelled = true;
    }
    cv_.notify_one();
    thread_.join();
  }

  void Submit(std::shared_ptr<previewJob> j) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (next_) trash_.push_back(std::move(next_->src));  // never started
      if (running_) running_->cancelled = true;
      next_ = std::move(j);
    }
    cv_.notify_one();
  }

  // Frees a source here rather than on the loop: dropping millions of
  // shared lines takes longer than a key may.
  void Retire(std::shared_ptr<const PreviewSource> src) {
    if (!src) return;
    {
      std::lock_guard<std::mutex> lk(mu_);
      trash_.push_back(std::move(src));
    }
    cv_.notify_one();
  }

 private:
  void run() {
    while (true) {
      std::shared_ptr<previewJob> j;
      std::vector<std::shared_ptr<const PreviewSource>> trash;
      {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [&] { return stop_ || next_ != nullptr || !trash_.empty(); });
        if (stop_) return;
        trash.swap(trash_);
        j = std::move(next_);
        running_ = j;
      }
      trash.clear();
      if (!j) continue;
      j->ok = !j->cancelled && BuildPreviewSource(*j->src, &j->cancelled);
      j->done.store(true, std::memory_order_release);
      std::lock_guard<std::mutex> lk(mu_);
      running_.reset();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<previewJob> next_, running_;
  std::vector<std::shared_ptr<const PreviewSource>> trash_;
  bool stop_ = false;
  std::thread thread_;
};

PreviewState::~PreviewState() {
  if (job) job->cancelled = true;
}

const PreviewRows& PreviewState::Part(size_t i) {
  auto& p = parts[i];
  if (!p) p = PartRows(*src, i);
  return *p;
}

namespace {

using Clock = std::chrono::steady_clock;

// A document of up to this many lines is shared at once in the frame of
// an edit; a bigger one takes a few lines there and the rest a slice per
// turn of the loop between keys, so no key waits for the snapshot.
constexpr int64_t kEditFrameLines = 20000;
constexpr int64_t kEditFrameShare = 2000;
constexpr auto kSlice = std::chrono::microseconds(1500);
// How often the loop looks for a finished build.
constexpr int kPollMs = 10;
// Parts kept rendered beyond those on screen.
constexpr size_t kKeptParts = 64;

PreviewState& stateOf(Tab& t) {
  if (!t.Preview) t.Preview = std::make_shared<PreviewState>();
  return *t.Preview;
}

// Shares lines into the snapshot until the budget is spent; true when every
// line is in.
bool shareSlice(PreviewState& s, const buffer::Buffer& b, bool quick) {
  const int64_t n = b.LineCount();
  const auto until = Clock::now() + kSlice;
  const int64_t stopAt = !quick ? n : n <= kEditFrameLines ? n : std::min(n, s.snapLine + kEditFrameShare);
  std::vector<buffer::Line>& lines = s.snap->lines;
  while (s.snapLine < stopAt) {
    const int64_t chunkEnd = std::min(stopAt, s.snapLine + 4096);
    for (; s.snapLine < chunkEnd; s.snapLine++) lines.push_back(b.ShareLine(s.snapLine));
    if (!quick && Clock::now() >= until) break;
  }
  return s.snapLine >= n;
}

// The row the editor's first line maps to: the first row made from that
// line or a later one; the last row when there is none.
void follow(PreviewState& s, int64_t line) {
  const size_t parts = s.src->Parts();
  for (size_t i = s.src->PartAt(line); i < parts; i++) {
    const PreviewRows& r = s.Part(i);
    const size_t at = r.RowAtLine(line);
    if (at < r.size()) {
      s.topPart = i;
      s.topRow = static_cast<int64_t>(at);
      return;
    }
  }
  s.topPart = parts - 1;
  s.topRow = INT64_MAX;
}

// Brings topRow within its part, moving to the parts around it; at the
// ends the first and the last row.
void normalise(PreviewState& s) {
  const size_t parts = s.src->Parts();
  s.topPart = std::min(s.topPart, parts - 1);
  while (s.topRow < 0 && s.topPart > 0) {
    s.topPart--;
    s.topRow += static_cast<int64_t>(s.Part(s.topPart).size());
  }
  if (s.topRow < 0) s.topRow = 0;
  while (true) {
    const int64_t n = static_cast<int64_t>(s.Part(s.topPart).size());
    if (s.topRow < n) return;
    if (s.topPart + 1 == parts) {
      // The last row; parts with none (a document that shows nothing) give 0.
      while (s.topPart > 0 && s.Part(s.topPart).empty()) s.topPart--;
      s.topRow = std::max<int64_t>(0, static_cast<int64_t>(s.Part(s.topPart).size()) - 1);
      return;
    }
    s.topRow -= n;
    s.topPart++;
  }
}

}  // namespace

PreviewPane::PreviewPane() : worker_(std::make_unique<previewWorker>()) {}
PreviewPane::~PreviewPane() = default;

void PreviewPane::Settle(Context& ctx, int w, int h) {
  wake_ = -1;
  Documents& d = ctx.Docs();
  const Layout l = layoutFor(w, h, ctx.Shown(), d);
  if (!ctx.Shown().Preview || l.preview.Empty()) return;
  const int width = std::max(8, l.preview.W - 2);
  Tab& t = d.tab();
  PreviewState& s = stateOf(t);
  buffer::Buffer& b = *t.Buf;
  const Theme& th = ctx.CurrentTheme();

  if (s.job && s.job->done.load(std::memory_order_acquire)) {
    if (s.job->ok) {
      // The last source and its rows go now: a tab keeps one source.
      s.parts.clear();
      worker_->Retire(std::move(s.src));
      s.src = std::move(s.job->src);
    }
    worker_->Retire(std::move(s.job->src));
    s.job.reset();
  }
  auto keyed = [&](const PreviewSource& x) {
    return x.version == b.Version() && x.width == width && x.theme.Name == th.Name;
  };
  const bool fresh = s.src && keyed(*s.src);
  const bool building = s.job && keyed(*s.job->src);
  const bool edited = s.seenVersion != b.Version();
  s.seenVersion = b.Version();
  if (fresh || building) {
    if (s.snapLine >= 0) {
      worker_->Retire(std::move(s.snap));
      s.snapLine = -1;
    }
  } else {
    // A key that changed one line leaves the lines shared so far as they
    // were but that one: the snapshot goes on rather than starting again.
    const buffer::LineChange& c = b.LastChange();
    if (s.snapLine >= 0 && c.Version == b.Version() && c.Version == s.snap->version + 1 &&
        s.snap->width == width && s.snap->theme.Name == th.Name && c.Line >= 0) {
      if (c.Line < s.snapLine) s.snap->lines[static_cast<size_t>(c.Line)] = b.ShareLine(c.Line);
      s.snap->version = c.Version;
      s.snap->partsKnown = false;  // the text changed: its parts are looked for again
    }
    if (s.snapLine < 0 || !keyed(*s.snap)) {
      worker_->Retire(std::move(s.snap));
      s.snap = std::make_shared<PreviewSource>();
      s.snap->loaded = b.LoadedBytes();
      s.snap->lines.reserve(static_cast<size_t>(b.LineCount()));
      s.snap->opts = d.Markdown();
      s.snap->theme = th;
      s.snap->width = width;
      s.snap->version = b.Version();
      // The same text at another width or in another theme has the same
      // parts and definitions: only their rows are made again.
      if (s.src && s.src->version == b.Version()) {
        s.snap->starts = s.src->starts;
        s.snap->refs = s.src->refs;
        s.snap->partsKnown = true;
      }
      s.snapLine = 0;
    }
    if (shareSlice(s, b, edited)) {
      auto j = std::make_shared<previewJob>();
      j->src = std::move(s.snap);
      s.snapLine = -1;
      if (s.job) s.job->cancelled = true;
      s.job = j;
      worker_->Submit(std::move(j));
    } else {
      wake_ = 0;
    }
  }
  if (s.job && wake_ < 0) wake_ = kPollMs;
  if (!s.src || s.src->Parts() == 0) {
    s.topPart = 0;
    s.topRow = 0;
    return;
  }

  // Follow the editor's first line unless the user scrolled the pane.
  const int64_t etop = d.view().TopLine;
  if (s.detached && etop != s.editorTop) s.detached = false;
  s.editorTop = etop;
  if (!s.detached) follow(s, etop);
  normalise(s);

  // Render the parts on screen; forget those far from it.
  const int rows = l.preview.H > 1 ? l.preview.H - 1 : l.preview.H;
  size_t last = s.topPart;
  for (int64_t shown = static_cast<int64_t>(s.Part(last).size()) - s.topRow;
       shown < rows && last + 1 < s.src->Parts();) {
    shown += static_cast<int64_t>(s.Part(++last).size());
  }
  if (s.parts.size() > kKeptParts + (last - s.topPart)) {
    const size_t lo = s.topPart > kKeptParts / 2 ? s.topPart - kKeptParts / 2 : 0;
    const size_t hi = last + kKeptParts / 2;
    std::erase_if(s.parts, [&](const auto& e) { return e.first < lo || e.first > hi; });
  }
}

void PreviewPane::Draw(const Context& ctx, term::Screen& scr) const {
  const Documents& d = ctx.Docs();
  const Layout l = layoutFor(scr.Width(), scr.Height(), ctx.Shown(), d);
  if (!ctx.Shown().Preview || l.preview.Empty()) return;
  const Theme& th = ctx.CurrentTheme();
  const term::Rect r = l.preview;
  scr.Fill(r, U' ', th.Text);
  for (int y = r.Y; y < r.Y + r.H; y++) scr.SetCell(r.X - 1, y, U'│', th.Divider);
  const PreviewState* s = d.tab().Preview.get();
  const int right = r.X + r.W;
  int y = r.Y, rows = r.H;
  if (r.H > 1) {
    int x = r.X + 1 + scr.SetStringClipped(r.X + 1, y, "── Preview ", th.MenuDim, right);
    for (; x < right; x++) scr.SetCell(x, y, U'─', th.Divider);
    if (s && s->Updating()) {
      static constexpr std::string_view kMark = " updating… ";
      const int mx = right - 1 - term::StringWidth(kMark);
      term::Style dim = th.MenuDim;
      dim.Attr |= term::AttrDim;
      if (mx > r.X + 12) scr.SetString(mx, y, kMark, dim);
    }
    y++;
    rows--;
  }
  if (!s || !s->src) return;
  // Settle rendered the parts on screen; a part not at hand ends the rows.
  size_t at = static_cast<size_t>(std::max<int64_t>(0, s->topRow));
  int i = 0;
  for (size_t part = s->topPart; i < rows; part++, at = 0) {
    const auto it = s->parts.find(part);
    if (it == s->parts.end()) break;
    const PreviewRows& pr = *it->second;
    for (; at < pr.size() && i < rows; at++, i++) {
      int x = r.X + 1;
      pr.EachSeg(at, [&](std::string_view text, const term::Style& st) {
        if (x >= right) return;
        x += scr.SetStringClipped(x, y + i, text, st, right);
      });
    }
  }
}

bool PreviewPane::Mouse(Context& ctx, const term::Event& e) {
  if (!ctx.Shown().Preview) return false;
  const term::Rect a = ctx.Area();
  Documents& d = ctx.Docs();
  const Layout l = layoutFor(a.W, a.H, ctx.Shown(), d);
  if (!l.preview.Contains(e.X, e.Y)) return false;
  if (e.Action != term::MousePress) return true;
  if (e.Button != term::WheelUp && e.Button != term::WheelDown) return true;
  PreviewState& s = stateOf(d.tab());
  const int64_t step = (e.Mod & term::ModCtrl) ? l.editor.H / 2 : 3;
  s.topRow += e.Button == term::WheelUp ? -step : step;
  s.detached = true;
  s.editorTop = d.view().TopLine;
  return true;
}

void togglePreview(Context& ctx) {
  bool& on = ctx.Shown().Preview;
  on = !on;
  PreviewState& s = stateOf(ctx.Docs().tab());
  s.topPart = 0;
  s.topRow = 0;
  s.detached = false;
  ctx.Notifyf(msgInfo, "Preview pane {}", on ? "on" : "off");
}

}  // namespace kiv::ui
