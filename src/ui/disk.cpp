#include "ui/disk.h"

#include <algorithm>
#include <memory>

#include "sys/file.h"
#include "ui/dialog.h"
#include "ui/documents.h"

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

void noticeDisk(Context& ctx) {
  Tab& t = ctx.Docs().tab();
  buffer::Buffer& b = *t.Buf;
  if (b.Path().empty() || !b.Disk().Known) return;
  DiskChange c = b.CheckDisk();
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

}  // namespace kiv::ui
