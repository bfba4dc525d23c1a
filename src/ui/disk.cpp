#include "ui/disk.h"

#include <algorithm>
#include <memory>

#include "sys/file.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/worker.h"

namespace kiv::ui {

using buffer::DiskChange;

void saveOverDisk(Context& ctx, const std::string& path, const AfterSave& then) {
  buffer::Buffer& b = ctx.Docs().buf();
  if (b.CheckDisk() != DiskChange::Changed) {
    writeFile(ctx, path, then);
    return;
  }
  auto d = std::make_unique<MessageDialog>();
  d->confirm = true;
  d->title = "File changed on disk";
  d->lines = {sys::Base(path) + " changed on disk since it was opened.", "Overwrite it?"};
  d->buttons = {{"Overwrite", [path, then](Context& c) { writeFile(c, path, then); }},
                {"Reload", [](Context& c) { reloadNow(c); }},
                {"Cancel", nullptr, ButtonRole::Cancel}};
  // Enter must not throw away the other program's text.
  d->focus = 2;
  ctx.Push(std::move(d));
}

namespace {

// Reloads the current document, keeping the cursor and the scroll where
// they were as far as the new text allows.
bool reloadKeepingPlace(Context& ctx) {
  Documents& docs = ctx.Docs();
  const buffer::Buffer& old = docs.buf();
  auto nb = buffer::Load(old.Path());
  if (!nb) {
    ctx.Notifyf(msgAlert, "Could not reload: {}", nb.error().Message());
    return false;
  }
  if (old.ReadOnly()) (*nb)->SetReadOnly(true);
  const editor::View& was = docs.view();
  const buffer::Pos cursor = was.Cursor;
  const int64_t top = was.TopLine, left = was.LeftCol;
  docs.Replace(std::move(*nb));
  editor::View& v = docs.view();
  const buffer::Buffer& b = docs.buf();
  v.Cursor = b.Clamp(cursor);
  v.Cursor.Col = v.snapCluster(v.Cursor.Line, v.Cursor.Col);
  v.Anchor = v.Cursor;
  v.TopLine = std::clamp<int64_t>(top, 0, b.LineCount() - 1);
  v.LeftCol = left;
  return true;
}

}  // namespace

namespace {

// Acts on what a look at the current document's file found.
void tell(Context& ctx, DiskChange c) {
  Tab& t = ctx.Docs().tab();
  buffer::Buffer& b = *t.Buf;
  if (c == DiskChange::None || c == t.diskNoticed) {
    t.diskNoticed = c;
    return;
  }
  t.diskNoticed = c;
  const std::string name = b.DisplayName();
  if (c == DiskChange::Deleted) {
    ctx.Notifyf(msgAlert, "{} was deleted on disk; saving will write it back", name);
  } else if (b.Modified()) {
    ctx.Notifyf(msgAlert, "{} changed on disk; saving will ask before overwriting", name);
  } else if (reloadKeepingPlace(ctx)) {
    ctx.Docs().tab().diskNoticed = DiskChange::None;
    ctx.Notifyf(msgInfo, "Reloaded {}: it changed on disk", name);
  }
}

// Whether telling a change needs the file's bytes: same size, time moved.
bool needsBytes(const buffer::DiskState& was, const sys::FileStat& st) {
  return st.Type == sys::FileType::Regular && st.Size == was.Size &&
         (st.Device != was.Device || st.Inode != was.Inode || st.ModTimeNs != was.ModTimeNs);
}

bool sameState(const buffer::DiskState& a, const buffer::DiskState& b) {
  return a.Known == b.Known && a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
         a.ModTimeNs == b.ModTimeNs && a.Hash == b.Hash;
}

}  // namespace

void noticeDisk(Context& ctx) {
  Tab& t = ctx.Docs().tab();
  buffer::Buffer& b = *t.Buf;
  if (b.Path().empty() || !b.Disk().Known) return;
  // A save on its way changes the file itself; a look already on its way
  // will answer.
  if (t.saving || t.diskLooking) return;
  const buffer::DiskState was = b.Disk();
  if (was.Size >= kReadOnWorker) {
    auto st = sys::Stat(b.Path());
    if (st && needsBytes(was, *st)) {
      // Reading a large file to compare it would stall the keys.
      t.diskLooking = true;
      ctx.Background().Post([was, path = b.Path(), id = t.id, buf = &b]() -> Worker::Done {
        auto before = sys::Stat(path);
        DiskChange c = buffer::Compare(was, path);
        return [c, before, id, buf, was](Context& c2) {
          Documents& docs = c2.Docs();
          int i = docs.IndexOf(id);
          if (i < 0) return;
          Tab& tab = docs.At(i);
          tab.diskLooking = false;
          // Saved or reloaded meanwhile: the answer is about another state.
          if (tab.Buf.get() != buf || !sameState(buf->Disk(), was)) return;
          if (c == DiskChange::None) {
            if (before) buf->SameBytesOnDisk(*before);
            tab.diskNoticed = c;
            return;
          }
          if (i == docs.Current() && c2.Top() == nullptr) tell(c2, c);
        };
      });
      return;
    }
  }
  tell(ctx, b.CheckDisk());
}

}  // namespace kiv::ui
