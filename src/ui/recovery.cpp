#include "ui/recovery.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "buffer/recovery.h"
#include "sys/file.h"
#include "sys/process.h"
#include "sys/quote.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/worker.h"

namespace kiv::ui {

namespace {

std::string when(int64_t ns) {
  std::time_t t = static_cast<std::time_t>(ns / 1000000000);
  std::tm tm{};
  // Called on the main loop only, so the shared result is safe to copy.
  if (const std::tm* lt = std::localtime(&t)) tm = *lt;
  return fmt::format("{:%Y-%m-%d %H:%M}", tm);
}

// Tab i's document gets the recovered text as one change: it is modified,
// and an undo gives back the text on disk.
sys::Status recover(Documents& docs, int i, const std::string& file) {
  auto bytes = sys::ReadFile(file, buffer::kMaxFileSize);
  if (!bytes) return bytes.error();
  auto rec = buffer::FromBytes(std::move(*bytes));
  if (!rec) return rec.error();
  buffer::Buffer& b = *docs.At(i).Buf;
  std::string text = (*rec)->Text();
  if ((*rec)->FinalNewline && !text.empty() && text.back() == '\n') text.pop_back();
  int64_t last = b.LineCount() - 1;
  // A read-only document refuses edits; the recovered text must still land.
  const bool ro = b.ReadOnly();
  b.SetReadOnly(false);
  b.Replace({0, 0}, {last, b.LineLen(last)}, text);
  b.SetReadOnly(ro);
  b.FinalNewline = (*rec)->FinalNewline;
  b.LineEnding = (*rec)->LineEnding;
  b.HasBOM = (*rec)->HasBOM;
  b.SetModified(true);
  docs.At(i).View->MoveToLine(1, false);
  return sys::Ok();
}

}  // namespace

std::vector<Recovered> Documents::WriteRecovery() const {
  std::vector<Recovered> out;
  for (const auto& t : tabs_) {
    const buffer::Buffer& b = *t->Buf;
    if (!b.Modified()) continue;
    Recovered r;
    r.document = b.Path().empty() ? b.DisplayName() : b.Path();
    auto written = buffer::WriteRecovery(recoveryName(*t), b.Bytes());
    if (written) {
      r.file = *written;
    } else {
      r.error = written.error().Message();
    }
    out.push_back(std::move(r));
  }
  return out;
}

void dropRecovery(Context& ctx, const std::string& name) {
  ctx.Background().Post([name]() -> Worker::Done {
    buffer::RemoveRecovery(name);
    return nullptr;
  });
}

void dropRecovery(Context& ctx, Tab& t) {
  t.kept = false;
  t.keptVersion = 0;
  t.unkeptSince = {};
  dropRecovery(ctx, recoveryName(t));
}

namespace {

// Copies tab t's text to its recovery file on the worker; once it is
// there, the file replaces (another run's copy) is removed.
void keep(Context& ctx, Tab& t, std::string replaces = {}) {
  t.keeping = true;
  t.kept = true;
  t.keptVersion = t.Buf->Version();
  t.unkeptSince = {};
  auto text = std::make_shared<const buffer::TextSnapshot>(t.Buf->Freeze());
  ctx.Background().Post([name = recoveryName(t), text, id = t.id, replaces]() -> Worker::Done {
    auto written = buffer::WriteRecovery(name, text->Bytes());
    if (written && !replaces.empty() && replaces != *written) (void)sys::Remove(replaces);
    return [id, written = std::move(written)](Context& c) {
      int i = c.Docs().IndexOf(id);
      if (i >= 0) c.Docs().At(i).keeping = false;
      if (!written) c.Notifyf(msgAlert, "Could not keep a recovery copy: {}", written.error().Message());
    };
  });
}

}  // namespace

std::chrono::steady_clock::time_point keepRecovery(Context& ctx, std::chrono::steady_clock::time_point now) {
  using time_point = std::chrono::steady_clock::time_point;
  time_point next = time_point::max();
  Documents& docs = ctx.Docs();
  for (int i = 0; i < docs.Count(); i++) {
    Tab& t = docs.At(i);
    const buffer::Buffer& b = *t.Buf;
    if (!b.Modified()) {
      // Back to the text on disk (an undo): the copy is stale.
      if (t.kept && !t.saving) dropRecovery(ctx, t);
      continue;
    }
    if (b.Version() == t.keptVersion) continue;
    if (b.Version() != t.seenVersion) {
      t.seenVersion = b.Version();
      t.editedAt = now;
      if (t.unkeptSince == time_point{}) t.unkeptSince = now;
    }
    time_point due = std::min(t.editedAt + kKeepIdle, t.unkeptSince + kKeepEvery);
    // A burst of changes (a paste, fast typing) is copied without waiting.
    if (b.Version() - t.keptVersion >= kKeepChanges) due = now;
    // One write at a time per document; the next comes when it is done.
    if (now >= due && !t.keeping) {
      keep(ctx, t);
      continue;
    }
    next = std::min(next, due);
  }
  return next;
}

namespace {

// A new untitled tab with the text of the recovery file, kept under this
// run from now on.
void openCopy(Context& c, const std::string& file) {
  Documents& docs = c.Docs();
  // The empty document a bare start makes takes the text; else a new tab.
  if (!docs.Pristine()) {
    docs.Add(buffer::NewBuffer());
    docs.Select(docs.Count() - 1);
  }
  int at = docs.Current();
  if (auto st = recover(docs, at, file); !st) {
    c.Notifyf(msgAlert, "Could not recover: {}", st.error().Message());
    return;
  }
  keep(c, docs.At(at), file);
  c.Notify(msgOK, "Recovered an untitled document: save to keep it");
}

}  // namespace

void offerRecovery(Context& ctx, int i) {
  const std::string path = ctx.Docs().At(i).Buf->Path();
  if (path.empty()) return;
  std::vector<buffer::Recovery> found = buffer::FindRecovery(path);
  std::erase_if(found, [](const buffer::Recovery& r) { return buffer::WriterAlive(r); });
  if (found.empty()) return;
  const buffer::Recovery r = found.front();
  auto d = std::make_unique<MessageDialog>();
  d->confirm = true;
  d->title = "Recovery";
  d->lines = {sys::Base(path) + " has unsaved changes from a run that ended."};
  if (r.OlderThanFile) d->lines.push_back("The recovery copy is older than the file; the file changed after it was made.");
  d->lines.push_back(fmt::format("Recover unsaved changes from {}?", when(r.ModTimeNs)));
  auto run = [path, file = r.Path](Context& c) {
    Documents& docs = c.Docs();
    int at = docs.Find(path);
    if (at < 0) return;
    docs.Select(at);
    if (auto st = recover(docs, at, file); !st) {
      c.Notifyf(msgAlert, "Could not recover: {}", st.error().Message());
      return;
    }
    // The text now lives in this run, kept under its own recovery file
    // until it is saved; the old run's file would otherwise linger for ever.
    keep(c, docs.At(at), file);
    c.Notifyf(msgOK, "Recovered {}: save to keep it", sys::Base(path));
  };
  auto open = [file = r.Path](Context& c) { openCopy(c, file); };
  auto discard = [file = r.Path](Context& c) {
    if (auto st = sys::Remove(file); !st) c.Notifyf(msgAlert, "Could not remove {}: {}", sys::Quote(file), st.error().Message());
  };
  d->buttons = {{"Recover", run}, {"Open", open}, {"Discard", discard}, {"Keep", nullptr, ButtonRole::Cancel}};
  ctx.Push(std::move(d));
}

namespace {

constexpr size_t kUntitledQuestions = 3;

// Asks about found[k] and, once answered, about the next, up to
// kUntitledQuestions; the rest are told about once.
void askUntitled(Context& ctx, std::shared_ptr<const std::vector<buffer::Recovery>> found, size_t k) {
  if (k >= found->size()) return;
  if (k == kUntitledQuestions) {
    std::vector<std::string> dirs;
    for (size_t j = k; j < found->size(); j++) {
      std::string dir = sys::Dir((*found)[j].Path);
      if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    std::string where;
    for (const std::string& dir : dirs) where += (where.empty() ? "" : " and ") + sys::Quote(dir);
    size_t more = found->size() - k;
    ctx.Notifyf(msgInfo, "{} more untitled {} kept in {}", more, more == 1 ? "copy is" : "copies are", where);
    return;
  }
  const buffer::Recovery& r = (*found)[k];
  auto d = std::make_unique<MessageDialog>();
  d->confirm = true;
  d->title = "Recovery";
  d->lines = {fmt::format("Recover unsaved text of an untitled document from {}?", when(r.ModTimeNs))};
  auto next = [found, k](Context& c) { askUntitled(c, found, k + 1); };
  auto run = [file = r.Path, next](Context& c) {
    openCopy(c, file);
    next(c);
  };
  auto discard = [file = r.Path, next](Context& c) {
    if (auto st = sys::Remove(file); !st) c.Notifyf(msgAlert, "Could not remove {}: {}", sys::Quote(file), st.error().Message());
    next(c);
  };
  d->buttons = {{"Recover", run}, {"Discard", discard}, {"Keep", nullptr, ButtonRole::Cancel}};
  d->onCancel = next;
  ctx.Push(std::move(d));
}

}  // namespace

void offerUntitledRecovery(Context& ctx) {
  std::vector<buffer::Recovery> found = buffer::FindUntitledRecovery();
  std::erase_if(found, [](const buffer::Recovery& r) { return buffer::WriterAlive(r); });
  if (found.empty()) return;
  askUntitled(ctx, std::make_shared<const std::vector<buffer::Recovery>>(std::move(found)), 0);
}

}  // namespace kiv::ui
