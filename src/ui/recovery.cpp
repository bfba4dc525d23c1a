#include "ui/recovery.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "buffer/recovery.h"
#include "sys/file.h"
#include "sys/process.h"
#include "ui/dialog.h"
#include "ui/documents.h"

namespace kiv::ui {

namespace {

// The name a document's recovery file is kept under. Untitled documents
// share one name, so each after the first borrows a name of its own
// (untitled-2.md, …) that no open document has.
std::string recoveryKey(const std::vector<std::string>& taken, const buffer::Buffer& b, int& untitled) {
  if (!b.Path().empty()) return b.Path();
  if (untitled++ == 0) return "";
  auto wd = sys::WorkingDir();
  std::string dir = wd ? *wd : sys::TempDir();
  for (int n = untitled;; n++) {
    std::string p = sys::Join(dir, fmt::format("untitled-{}.md", n));
    if (std::find(taken.begin(), taken.end(), p) == taken.end()) return p;
  }
}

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
  // The text now lives in this run, kept under its own recovery file until
  // it is saved; the old run's file would otherwise linger for ever.
  if (buffer::WriteRecovery(b.Path(), b.Bytes())) (void)sys::Remove(file);
  return sys::Ok();
}

}  // namespace

std::vector<Recovered> Documents::WriteRecovery() const {
  std::vector<Recovered> out;
  std::vector<std::string> taken;
  for (const auto& t : tabs_) taken.push_back(t->Buf->Path());
  int untitled = 0;
  for (const auto& t : tabs_) {
    const buffer::Buffer& b = *t->Buf;
    if (!b.Modified()) continue;
    Recovered r;
    r.document = b.Path().empty() ? b.DisplayName() : b.Path();
    auto written = buffer::WriteRecovery(recoveryKey(taken, b, untitled), b.Bytes());
    if (written) {
      r.file = *written;
    } else {
      r.error = written.error().Message();
    }
    out.push_back(std::move(r));
  }
  return out;
}

void dropRecovery(const std::string& path) {
  if (path.empty()) return;
  (void)sys::Remove(buffer::RecoveryPath(path, sys::ProcessId()));
}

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
  d->lines = {sys::Base(path) + " has unsaved changes from a run that ended.",
              fmt::format("Recover unsaved changes from {}?", when(r.ModTimeNs))};
  auto run = [path, file = r.Path](Context& c) {
    Documents& docs = c.Docs();
    int at = docs.Find(path);
    if (at < 0) return;
    docs.Select(at);
    if (auto st = recover(docs, at, file); !st) {
      c.Notifyf(msgAlert, "Could not recover: {}", st.error().Message());
      return;
    }
    c.Notifyf(msgOK, "Recovered {}: save to keep it", sys::Base(path));
  };
  auto discard = [file = r.Path](Context& c) {
    if (auto st = sys::Remove(file); !st) c.Notifyf(msgAlert, "Could not remove {}: {}", file, st.error().Message());
  };
  d->buttons = {{"Recover", run}, {"Discard", discard}, {"Keep", nullptr, ButtonRole::Cancel}};
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui
