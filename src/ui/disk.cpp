#include "ui/disk.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

#include "sys/file.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/worker.h"

namespace kiv::ui {

using buffer::DiskChange;

namespace {

// Reloads the current document over its unsaved edits as one change, so
// that an undo brings them back.
void reloadOverEdits(Context& ctx) {
  if (auto st = sys::Stat(ctx.Docs().buf().Path()); !st) {
    ctx.Notifyf(msgAlert, "Could not reload: {}", st.error().Message());
    return;
  }
  loadAgain(ctx, [](Context& c, std::unique_ptr<buffer::Buffer> nb) {
    Documents& d = c.Docs();
    const bool edited = d.buf().Modified();
    d.buf().ReloadFrom(*nb);
    d.view().MoveToLine(d.view().Cursor.Line + 1, false);
    if (edited) {
      c.Notifyf(msgOK, "Reloaded {}: undo brings back the edits", d.buf().DisplayName());
    } else {
      c.Notifyf(msgOK, "Reloaded {}", d.buf().DisplayName());
    }
  });
}

// Writes the current document to its own file, given what a look at the
// file found.
void saveOver(Context& ctx, const std::string& path, const AfterSave& then, DiskChange c) {
  if (c != DiskChange::Changed) {
    writeFile(ctx, path, then);
    return;
  }
  auto d = std::make_unique<MessageDialog>();
  d->confirm = true;
  d->title = "File changed on disk";
  d->lines = {sys::Base(path) + " changed on disk since it was opened.", "Overwrite it?"};
  d->buttons = {{"Overwrite", [path, then](Context& c) { writeFile(c, path, then); }},
                {"Reload", [](Context& c) { reloadOverEdits(c); }},
                {"Cancel", nullptr, ButtonRole::Cancel}};
  // Enter must not throw away the other program's text.
  d->focus = 2;
  ctx.Push(std::move(d));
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

// For a large file whose time moved but size did not, compares it on the
// worker and calls back on the loop with the tab (still there, same buffer,
// same recorded state) and what was found; false when no reading is needed.
bool compareOnWorker(Context& ctx, Tab& t, std::function<void(Context&, Tab&, DiskChange)> then) {
  buffer::Buffer& b = *t.Buf;
  const buffer::DiskState was = b.Disk();
  if (!was.Known || was.Size < kReadOnWorker) return false;
  auto st = sys::Stat(b.Path());
  if (!st || !needsBytes(was, *st)) return false;
  // A load leaves the hash of its bytes to the first check that needs it.
  std::shared_ptr<const sys::Block> loaded = was.Hashed ? nullptr : b.LoadedBytes();
  ctx.Background().Post([was, loaded, path = b.Path(), id = t.id, buf = &b, then = std::move(then)]() -> Worker::Done {
    auto before = sys::Stat(path);
    std::function<uint64_t()> hash;
    if (loaded) hash = [&loaded] { return buffer::ContentHash(loaded->View()); };
    DiskChange c = buffer::Compare(was, path, hash);
    return [c, before, id, buf, was, then](Context& ctx2) {
      Documents& docs = ctx2.Docs();
      int i = docs.IndexOf(id);
      if (i < 0) return;
      Tab& tab = docs.At(i);
      // Saved or reloaded meanwhile: the answer is about another state.
      if (tab.Buf.get() != buf || !sameState(buf->Disk(), was)) {
        then(ctx2, tab, tab.Buf->CheckDisk());
        return;
      }
      // Same bytes: the new time is remembered, so they are not read again.
      if (c == DiskChange::None && before) buf->SameBytesOnDisk(*before);
      then(ctx2, tab, c);
    };
  });
  return true;
}

// The file read again; one gone since fails, as loading it would give an
// empty document and wipe the only copy of the text left.
sys::Result<std::unique_ptr<buffer::Buffer>> loadExisting(const std::string& path) {
  auto nb = buffer::Load(path);
  if (nb && !(*nb)->Disk().Known) return sys::Error(sys::Base(path) + " is gone", ENOENT);
  return nb;
}

}  // namespace

void saveOverDisk(Context& ctx, const std::string& path, const AfterSave& then) {
  Tab& t = ctx.Docs().tab();
  // The save waits for the comparison; so does anything else that waits
  // for a save.
  bool later = compareOnWorker(ctx, t, [path, then](Context& c, Tab& tab, DiskChange change) {
    tab.saving = false;
    c.Docs().Select(c.Docs().IndexOf(tab.id));
    saveOver(c, path, then, change);
  });
  if (later) {
    t.saving = true;
    t.saveSeen = {};
    return;
  }
  saveOver(ctx, path, then, t.Buf->CheckDisk());
}

void loadAgain(Context& ctx, PutLoaded put) {
  Documents& docs = ctx.Docs();
  Tab& t = docs.tab();
  buffer::Buffer& b = *t.Buf;
  auto st = sys::Stat(b.Path());
  if (!st) {
    ctx.Notifyf(msgAlert, "Could not reload: {}", st.error().Message());
    return;
  }
  if (st->Size < kLoadOnWorker) {
    auto nb = loadExisting(b.Path());
    if (!nb) {
      ctx.Notifyf(msgAlert, "Could not reload: {}", nb.error().Message());
      return;
    }
    put(ctx, std::move(*nb));
    return;
  }
  // No other look at the file while it is read.
  t.diskLooking = true;
  ctx.Notifyf(msgInfo, "Reloading {}\u2026", b.DisplayName());
  Worker& w = ctx.Background();
  w.Post([path = b.Path(), id = t.id, buf = &b, version = b.Version(), disk = b.Disk(), put, &w]() -> Worker::Done {
    auto nb = std::make_shared<sys::Result<std::unique_ptr<buffer::Buffer>>>(loadExisting(path));
    return [nb, id, buf, version, disk, put, &w](Context& c) {
      // A buffer not taken is let go on the worker: millions of lines.
      auto drop = [&] {
        if (*nb) w.Post([nb]() -> Worker::Done { return nullptr; });
      };
      Documents& docs = c.Docs();
      const int i = docs.IndexOf(id);
      if (i < 0) return drop();
      Tab& tab = docs.At(i);
      tab.diskLooking = false;
      if (!*nb) {
        c.Notifyf(msgAlert, "Could not reload: {}", nb->error().Message());
        return;
      }
      // Already replaced (another reload): nothing to say.
      if (tab.Buf.get() != buf) return drop();
      // Typed or saved meanwhile: that text is newer than the file read.
      if (buf->Version() != version || !sameState(buf->Disk(), disk) || tab.saving) {
        c.Notifyf(msgAlert, "Did not reload {}: it changed while the file was read", buf->DisplayName());
        return drop();
      }
      const int cur = docs.Current();
      docs.Select(i);
      put(c, std::move(**nb));
      docs.Select(cur);
    };
  });
}

namespace {

// Reloads the current document, keeping the cursor and the scroll where
// they were as far as the new text allows.
void reloadKeepingPlace(Context& ctx) {
  loadAgain(ctx, [](Context& c, std::unique_ptr<buffer::Buffer> nb) {
    Documents& docs = c.Docs();
    const buffer::Buffer& old = docs.buf();
    const std::string name = old.DisplayName();
    if (old.ReadOnly()) nb->SetReadOnly(true);
    const editor::View& was = docs.view();
    const buffer::Pos cursor = was.Cursor;
    const int64_t top = was.TopLine, left = was.LeftCol;
    docs.Replace(std::move(nb));
    editor::View& v = docs.view();
    const buffer::Buffer& b = docs.buf();
    v.Cursor = b.Clamp(cursor);
    v.Cursor.Col = v.snapCluster(v.Cursor.Line, v.Cursor.Col);
    v.Anchor = v.Cursor;
    v.TopLine = std::clamp<int64_t>(top, 0, b.LineCount() - 1);
    v.LeftCol = left;
    docs.tab().diskNoticed = DiskChange::None;
    c.Notifyf(msgInfo, "Reloaded {}: it changed on disk", name);
  });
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
  } else {
    reloadKeepingPlace(ctx);
  }
}

}  // namespace

void noticeDisk(Context& ctx) {
  Tab& t = ctx.Docs().tab();
  buffer::Buffer& b = *t.Buf;
  if (b.Path().empty() || !b.Disk().Known) return;
  // A save on its way changes the file itself; a look already on its way
  // will answer.
  if (t.saving || t.diskLooking) return;
  // Reading a large file to compare it would stall the keys.
  bool later = compareOnWorker(ctx, t, [](Context& c, Tab& tab, DiskChange change) {
    tab.diskLooking = false;
    if (change == DiskChange::None) {
      tab.diskNoticed = change;
      return;
    }
    if (&tab == &c.Docs().tab() && c.Top() == nullptr) tell(c, change);
  });
  if (later) {
    t.diskLooking = true;
    return;
  }
  tell(ctx, b.CheckDisk());
}

}  // namespace kiv::ui
