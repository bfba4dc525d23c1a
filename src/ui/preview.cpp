#include "ui/preview.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "markdown/ast.h"
#include "term/width.h"
#include "ui/context.h"
#include "ui/documents.h"
#include "ui/workspace.h"

namespace kiv::ui {

// One build: an immutable snapshot in, finished rows out. The main loop
// hands it over whole and reads rows only once done is set.
struct previewJob {
  std::string text;
  uint64_t version = 0;
  int width = 0;
  Theme theme;
  markdown::Options opts;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
  std::shared_ptr<const PreviewRows> rows;  // null when cancelled
};

// The one thread that builds rows: at most one build runs at a time, and
// a newer job replaces a waiting one and abandons a running one.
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
      if (next_) next_->cancelled = true;
      if (running_) running_->cancelled = true;
      next_ = std::move(j);
    }
    cv_.notify_one();
  }

 private:
  void run() {
    while (true) {
      std::shared_ptr<previewJob> j;
      {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [&] { return stop_ || next_ != nullptr; });
        if (stop_) return;
        j = std::move(next_);
        running_ = j;
      }
      build(*j);
      std::lock_guard<std::mutex> lk(mu_);
      running_.reset();
    }
  }

  static void build(previewJob& j) {
    auto stop = [&j] { return j.cancelled.load(std::memory_order_relaxed); };
    std::shared_ptr<const PreviewRows> rows;
    if (!stop()) {
      markdown::Document doc = markdown::ParseInPlace(j.text, j.opts);
      if (!stop()) {
        auto built = std::make_shared<PreviewRows>(BuildPreviewRows(doc.Root, j.theme, j.width, stop));
        if (!stop()) rows = std::move(built);
      }
    }
    // The tree went with doc; the snapshot goes now: a tab keeps only rows.
    std::string().swap(j.text);
    j.rows = std::move(rows);
    j.done.store(true, std::memory_order_release);
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<previewJob> next_, running_;
  bool stop_ = false;
  std::thread thread_;
};

PreviewState::~PreviewState() {
  if (job) job->cancelled = true;
}

namespace {

using Clock = std::chrono::steady_clock;

// Lines copied in the frame of an edit: a note is snapshotted at once, a
// big document a slice per turn of the loop, so no key waits for the copy.
constexpr int64_t kEditFrameLines = 2000;
constexpr auto kSlice = std::chrono::microseconds(1500);
// How often the loop looks for a finished build.
constexpr int kPollMs = 10;

PreviewState& stateOf(Tab& t) {
  if (!t.Preview) t.Preview = std::make_shared<PreviewState>();
  return *t.Preview;
}

// Copies lines into the snapshot until the budget is spent; true when the
// whole text is in.
bool copySlice(PreviewState& s, const buffer::Buffer& b, bool quick) {
  const int64_t n = b.LineCount();
  const auto until = Clock::now() + kSlice;
  const int64_t stopAt = quick ? std::min(n, s.snapLine + kEditFrameLines) : n;
  while (s.snapLine < stopAt) {
    const int64_t chunkEnd = std::min(stopAt, s.snapLine + 1024);
    for (; s.snapLine < chunkEnd; s.snapLine++) {
      b.LineRunes(s.snapLine).AppendUtf8(s.snap);
      s.snap += '\n';
    }
    if (!quick && Clock::now() >= until) break;
  }
  return s.snapLine >= n;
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
  const buffer::Buffer& b = *t.Buf;
  const Theme& th = ctx.CurrentTheme();

  if (s.job && s.job->done.load(std::memory_order_acquire)) {
    if (s.job->rows) {
      s.rows = s.job->rows;
      s.valid = true;
      s.version = s.job->version;
      s.width = s.job->width;
      s.theme = s.job->theme.Name;
    }
    s.job.reset();
  }
  const bool fresh = s.valid && s.version == b.Version() && s.width == width && s.theme == th.Name;
  const bool building =
      s.job && s.job->version == b.Version() && s.job->width == width && s.job->theme.Name == th.Name;
  const bool edited = s.seenVersion != b.Version();
  s.seenVersion = b.Version();
  if (fresh || building) {
    if (s.snapLine >= 0) {
      std::string().swap(s.snap);
      s.snapLine = -1;
    }
  } else {
    if (s.snapLine < 0 || s.snapVersion != b.Version()) {
      s.snap.clear();
      s.snapLine = 0;
      s.snapVersion = b.Version();
    }
    if (copySlice(s, b, edited)) {
      auto j = std::make_shared<previewJob>();
      j->text = std::move(s.snap);
      s.snap = std::string();
      s.snapLine = -1;
      j->version = b.Version();
      j->width = width;
      j->theme = th;
      j->opts = d.Markdown();
      if (s.job) s.job->cancelled = true;
      s.job = j;
      worker_->Submit(std::move(j));
    } else {
      wake_ = 0;
    }
  }
  if (s.job && wake_ < 0) wake_ = kPollMs;

  // Follow the editor's first line unless the user scrolled the pane.
  const int64_t etop = d.view().TopLine;
  if (s.detached && etop != s.editorTop) s.detached = false;
  s.editorTop = etop;
  const int64_t n = s.rows ? static_cast<int64_t>(s.rows->size()) : 0;
  if (!s.detached && s.rows) s.top = static_cast<int64_t>(s.rows->RowAtLine(etop));
  s.top = std::max<int64_t>(0, std::min(s.top, n - 1));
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
  if (!s || !s->rows) return;
  const PreviewRows& pr = *s->rows;
  for (int i = 0; i < rows; i++) {
    const size_t at = static_cast<size_t>(s->top) + static_cast<size_t>(i);
    if (at >= pr.size()) break;
    int x = r.X + 1;
    pr.EachSeg(at, [&](std::string_view text, const term::Style& st) {
      if (x >= right) return;
      x += scr.SetStringClipped(x, y + i, text, st, right);
    });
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
  s.top = std::max<int64_t>(0, s.top + (e.Button == term::WheelUp ? -step : step));
  s.detached = true;
  s.editorTop = d.view().TopLine;
  return true;
}

void togglePreview(Context& ctx) {
  bool& on = ctx.Shown().Preview;
  on = !on;
  PreviewState& s = stateOf(ctx.Docs().tab());
  s.top = 0;
  s.detached = false;
  ctx.Notifyf(msgInfo, "Preview pane {}", on ? "on" : "off");
}

}  // namespace kiv::ui
