#include "ui/app.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "sys/clipboard.h"
#include "ui/disk.h"
#include "sys/file.h"
#include "ui/files.h"
#include "ui/recovery.h"
#include "ui/util.h"
#include "ui/workspace.h"

namespace kiv::ui {

using term::Event;

namespace {

// How often the loop looks for the worker's answers while it has work, in
// milliseconds.
constexpr int kWorkerPoll = 25;
// Work between events goes on this long before the next frame and the
// next look at the keys.
constexpr auto kWorkSlice = std::chrono::milliseconds(10);

}  // namespace

sys::Result<std::unique_ptr<App>> App::New(Config cfg) {
  auto t = term::Terminal::New();
  if (!t) return sys::Wrap("cannot open the terminal", t.error());
  return NewOn(std::move(*t), std::move(cfg));
}

App::App(Config cfg)
    : cfg_(std::move(cfg)),
      docs_(cfg_.Editor ? *cfg_.Editor : editor::Options{}, cfg_.Markdown ? *cfg_.Markdown : markdown::Options{}),
      vault_(cfg_.Vault) {}

sys::Result<std::unique_ptr<App>> App::NewOn(std::unique_ptr<term::Terminal> t, Config cfg) {
  std::unique_ptr<App> a(new App(std::move(cfg)));
  a->tty_ = std::move(t);
  a->theme_ = &ThemeByName(a->cfg_.Theme);
  // Starting in zen mode hides what entering it hides, the tab strip too.
  a->shown_.Zen = a->cfg_.Zen;
  a->shown_.Menu = !a->cfg_.NoMenu && !a->cfg_.Zen;
  a->shown_.Tabs = !a->cfg_.Zen;
  a->shown_.Status = !a->cfg_.Zen;
  a->scr_ = term::NewScreen(*a->tty_);
  auto base = std::make_unique<Workspace>();
  a->base_ = base.get();
  a->layers_.push_back(std::move(base));
  Documents& d = a->docs_;
  d.SetViewSizer([app = a.get()](editor::View& v) {
    const term::Rect r = app->Area();
    const Layout l = layoutFor(r.W, r.H, app->shown_, app->docs_, *v.Buf);
    v.Width = l.textWidth;
    v.Height = l.editor.H;
  });
  if (!a->cfg_.StdinFile.empty()) {
    auto bytes = sys::ReadFile(a->cfg_.StdinFile, buffer::kMaxFileSize);
    if (!bytes) return bytes.error();
    auto b = buffer::FromBytes(std::move(*bytes));
    if (!b) return b.error();
    if (a->cfg_.ReadOnly) (*b)->SetReadOnly(true);
    d.Add(std::move(*b));
  }
  for (const std::string& f : a->cfg_.Files) {
    std::string p = absPath(f);
    // The same file named twice is one document.
    if (d.Find(p) >= 0) continue;
    auto b = buffer::Load(p);
    if (!b) return b.error();
    if (a->cfg_.ReadOnly) (*b)->SetReadOnly(true);
    d.Add(std::move(*b));
  }
  if (d.Count() == 0) d.Add(buffer::NewBuffer());
  for (int i = 0; i < d.Count(); i++) {
    if (warnInvalidBytes(*a, *d.At(i).Buf)) break;
  }
  if (a->cfg_.StartLine > 0) d.At(0).View->MoveToLine(a->cfg_.StartLine, false);
  // Just read: the first look at the disk is the clock's.
  a->diskSeen_ = &d.buf();
  for (int i = 0; i < d.Count(); i++) offerRecovery(*a, i);
  return a;
}

App::~App() {
  // The tasks use the terminal and the finished list: they end first.
  for (std::thread& t : jobs_) t.join();
}

void App::Background(std::function<JobDone()> job) {
  jobs_.emplace_back([this, job = std::move(job)] {
    JobDone then = job();
    {
      std::lock_guard lock(jobsMu_);
      jobsDone_.push_back(std::move(then));
    }
    term::Event wake;
    wake.Kind = term::EventWake;
    (void)tty_->Post(std::move(wake));
    // Counted last: a task counted has nothing left to do but end, so the
    // loop may join it without waiting.
    std::lock_guard lock(jobsMu_);
    jobsFinished_++;
  });
}

void App::collectJobs() {
  std::vector<JobDone> done;
  bool allEnded = false;
  {
    std::lock_guard lock(jobsMu_);
    done.swap(jobsDone_);
    allEnded = jobsFinished_ == jobs_.size();
    if (allEnded) jobsFinished_ = 0;
  }
  if (allEnded) {
    for (std::thread& t : jobs_) t.join();
    jobs_.clear();
  }
  for (JobDone& d : done) {
    if (d) d(*this);
  }
}

void App::FinishJobs() {
  for (std::thread& t : jobs_) t.join();
  jobs_.clear();
  {
    std::lock_guard lock(jobsMu_);
    jobsFinished_ = 0;
  }
  collectJobs();
}

// ---------------------------------------------------------------- the loop

sys::Status App::Run() {
  if (auto st = tty_->Start(); !st) return sys::Wrap("cannot switch the terminal to raw mode", st.error());
  bool gone = false;
  std::vector<Recovered> rec;
  try {
    if (!cfg_.NoMouse) tty_->SetMouse(true);
    // Copies also reach the system clipboard through the terminal (OSC 52).
    sys::SetTerminalCopy([this](std::string_view text) { (void)tty_->WriteClipboardOSC52(text); });
    // A run on a terminal (not one built for a test) looks for the text of
    // untitled documents that ended runs left behind.
    offerUntitledRecovery(*this);
    draw();
    while (!quit_) {
      tick();
      // A vault index built on the worker: its message shows at once.
      if (vault_.Poll(*this)) draw();
      // Wake for the status message's expiry too, so it clears without input.
      auto timeout = std::chrono::milliseconds(-1);
      // An expired message that no status line showed must not keep waking us.
      if (!message_.Text.empty() && now_() >= msgExpiry_) message_ = {};
      if (!message_.Text.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(msgExpiry_ - now_());
        timeout = std::max(left, std::chrono::milliseconds(0)) + std::chrono::milliseconds(1);
      }
      // And for the next look at the file on disk, when there is one, and
      // the next recovery copy.
      auto wakeAt = [&](Clock::time_point at) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - now_());
        left = std::max(left, std::chrono::milliseconds(0)) + std::chrono::milliseconds(1);
        if (timeout.count() < 0 || left < timeout) timeout = left;
      };
      if (!docs_.buf().Path().empty()) wakeAt(nextDiskCheck_);
      if (nextKeep_ != Clock::time_point::max()) wakeAt(nextKeep_);
      // The worker cannot wake the loop: look for its answers often while
      // it has work.
      if (worker_.Busy()) wakeAt(now_() + std::chrono::milliseconds(kWorkerPoll));
      // While the vault is indexed, look for the end of it now and then.
      if (vault_.Building()) wakeAt(now_() + std::chrono::milliseconds(20));
      // And for work a layer has under way.
      for (const auto& l : layers_) {
        if (int w = l->WakeMs(); w >= 0) wakeAt(now_() + std::chrono::milliseconds(w));
      }
      // Work left to do: look for keys without waiting, do a part between them.
      const bool busy = std::any_of(layers_.begin(), layers_.end(), [](const auto& l) { return l->Busy(); });
      if (busy) timeout = std::chrono::milliseconds(0);
      auto ev = tty_->WaitEvent(timeout);
      if (!ev) {
        if (tty_->EventsClosed()) {
          gone = true;
          break;
        }
        worker_.Collect(*this);
        if (busy) work(now_() + kWorkSlice);
        if (!quit_) draw();
        continue;
      }
      handle(*ev);
      while (!quit_) {
        auto more = tty_->PollEvent();
        if (!more) break;
        handle(*more);
      }
      if (!quit_) draw();
    }
    gone = gone || gone_;
    // A save on its way ends before the run does; what it leaves unsaved
    // is kept below.
    worker_.Finish(*this);
    if (gone) rec = WriteRecovery();
  } catch (const std::exception& ex) {
    worker_.Wait();
    rec = docs_.WriteRecovery();
    shutdown();
    reportRecovery(rec);
    return sys::Error(std::string("the editor failed: ") + ex.what());
  }
  shutdown();
  reportRecovery(rec);
  // Text that could be kept nowhere is lost: the run did not succeed.
  for (const Recovered& r : rec) {
    if (r.file.empty()) return sys::Error("some unsaved changes could not be kept");
  }
  return sys::Ok();
}

std::vector<Recovered> App::WriteRecovery() {
  worker_.Wait();
  return docs_.WriteRecovery();
}

void App::shutdown() {
  docs_.CleanupPreviews();
  sys::SetTerminalCopy(nullptr);
  tty_->Stop();
}

void App::reportRecovery(const std::vector<Recovered>& rec) {
  for (const Recovered& r : rec) {
    if (!r.file.empty()) {
      std::fprintf(stderr, "kiv: unsaved changes of %s were written to %s\n", r.document.c_str(), r.file.c_str());
    } else {
      std::fprintf(stderr, "kiv: unsaved changes of %s could not be kept: %s\n", r.document.c_str(), r.error.c_str());
    }
  }
}

void App::handle(const Event& e) {
  base_->Saw(e);
  switch (e.Kind) {
    case term::EventResize:
      scr_->Resize(std::max(1, e.Cols), std::max(1, e.Rows));
      return;
    case term::EventFocus:
      // Back from another program, which may have changed the file.
      if (e.Focused && Top() == nullptr) {
        noticeDisk(*this);
        diskSeen_ = &docs_.buf();
      }
      return;
    case term::EventWake:
      collectJobs();
      return;
    case term::EventError:
    case term::EventQuit:
      // The terminal is going away: nobody is left to answer a question.
      gone_ = true;
      quit_ = true;
      return;
    default:
      break;
  }
  // The layers as they were when the event arrived, from the top down; a
  // layer may push or pop layers while it handles it.
  std::vector<Layer*> order = std::move(route_);  // reused: no allocation per event
  order.clear();
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) order.push_back(it->get());
  for (Layer* l : order) {
    bool took = e.Kind == term::EventMouse   ? l->Mouse(*this, e)
                : e.Kind == term::EventPaste ? l->Paste(*this, e.Text)
                                             : l->Key(*this, e);
    if (took) break;
  }
  route_ = std::move(order);
  popped_.clear();
  worker_.Collect(*this);
  if (&docs_.buf() != diskSeen_ && Top() == nullptr) {
    noticeDisk(*this);
    diskSeen_ = &docs_.buf();
  }
}

void App::tick() {
  const Clock::time_point now = now_();
  worker_.Collect(*this);
  nextKeep_ = keepRecovery(*this, now);
  showSaving(now);
  if (now < nextDiskCheck_) return;
  // Only a status call each time, and none while a dialog may be about
  // to act on the document.
  nextDiskCheck_ = now + std::chrono::seconds(2);
  if (Top() != nullptr) return;
  noticeDisk(*this);
  diskSeen_ = &docs_.buf();
}

bool App::work(Clock::time_point deadline) {
  bool left = false;
  // By index: a layer's work may push or pop layers.
  for (size_t i = 0; i < layers_.size(); i++) {
    Layer* l = layers_[i].get();
    if (!l->Busy()) continue;
    l->Work(*this, deadline);
    left = left || l->Busy();
  }
  popped_.clear();
  return left;
}

void App::draw() {
  auto [w, h] = tty_->Size();
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (w != scr_->Width() || h != scr_->Height()) scr_->Resize(w, h);
  if (!message_.Text.empty() && now_() >= msgExpiry_) message_ = {};
  for (auto& l : layers_) l->Settle(*this, w, h);
  for (const auto& l : layers_) l->Draw(*this, *scr_);
  scr_->HideCursor();
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    auto c = (*it)->Cursor(*this);
    if (!c) continue;
    if (c->Visible && c->X >= 0 && c->Y >= 0 && c->X < w && c->Y < h) {
      scr_->CursorX = c->X;
      scr_->CursorY = c->Y;
      scr_->CursorShape = c->Shape;
      scr_->CursorVisible = true;
    }
    break;
  }
  // Sent with the frame, which flushes them.
  tty_->SetMouseHover(layers_.back()->WantsHover());
  setTitle();
  scr_->Show();
  frames_++;
  for (auto& l : layers_) l->Shown = true;
}

void App::showSaving(Clock::time_point now) {
  for (int i = 0; i < docs_.Count(); i++) {
    Tab& t = docs_.At(i);
    if (!t.saving) continue;
    if (t.saveSeen == Clock::time_point{}) t.saveSeen = now;
    if (now - t.saveSeen < std::chrono::milliseconds(500) || message_.Kind == msgAlert) continue;
    std::string text = fmt::format("Saving {}\u2026", t.Buf->DisplayName());
    if (message_.Text != text || now + std::chrono::seconds(1) > msgExpiry_) Notify(msgInfo, std::move(text));
    return;
  }
}

void App::setTitle() {
  std::string t = docs_.Title();
  if (t == title_) return;
  title_ = t;
  tty_->SetTitle(t);
}

// ---------------------------------------------------------------- context

void App::Notify(msgKind kind, std::string text) {
  message_ = {std::move(text), kind};
  msgExpiry_ = now_() + (kind == msgAlert ? std::chrono::seconds(6) : std::chrono::seconds(4));
}

void App::SetTheme(const Theme& t) {
  theme_ = &t;
  scr_->Invalidate();
}

void App::Repaint() { scr_->Invalidate(); }

term::Rect App::Area() const { return {0, 0, scr_->Width(), scr_->Height()}; }

void App::Do(Action a, std::string_view args) {
  const ActionRow* r = FindAction(a);
  if (r && r->Run) r->Run(*this, args);
}

void App::Push(std::unique_ptr<Layer> l) { layers_.push_back(std::move(l)); }

void App::Pop(const Layer* l) {
  for (size_t i = 1; i < layers_.size(); i++) {
    if (layers_[i].get() != l) continue;
    popped_.push_back(std::move(layers_[i]));
    layers_.erase(layers_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void Layer::Close(Context& ctx) { ctx.Pop(this); }

Layer* App::Top() { return layers_.size() > 1 ? layers_.back().get() : nullptr; }

}  // namespace kiv::ui
