#include "ui/files.h"

#include <memory>

#include "sys/file.h"
#include "ui/dialog.h"
#include "ui/disk.h"
#include "ui/documents.h"
#include "ui/recovery.h"
#include "ui/util.h"
#include "ui/workspace.h"
#include "web/browse.h"
#include "web/template.h"

namespace kiv::ui {

namespace {

Button cancelButton() { return {"Cancel", nullptr, ButtonRole::Cancel}; }

void askUnsaved(Context& ctx, const std::string& first, std::function<void(Context&)> onSave,
                std::function<void(Context&)> onDiscard) {
  auto d = std::make_unique<MessageDialog>();
  d->confirm = true;
  d->title = "Unsaved changes";
  d->lines = {first + " has unsaved changes.", "", "Save before closing?"};
  d->buttons = {{"Save", std::move(onSave)}, {"Discard", std::move(onDiscard)}, cancelButton()};
  ctx.Push(std::move(d));
}

}  // namespace

bool warnInvalidBytes(Context& ctx, const buffer::Buffer& b) {
  if (!b.InvalidBytes) return false;
  // Saving writes U+FFFD where the file had other bytes: say so before the
  // user edits and saves a file in another encoding.
  ctx.Notifyf(msgAlert, "{} is not valid UTF-8: unreadable bytes show as \uFFFD and are saved that way",
              b.DisplayName());
  return true;
}

void newDocument(Context& ctx) {
  Documents& d = ctx.Docs();
  d.Add(buffer::NewBuffer());
  d.Select(d.Count() - 1);
  ctx.Notify(msgInfo, "New document");
}

void openPath(Context& ctx, const std::string& path) {
  Documents& d = ctx.Docs();
  std::string p = absPath(path);
  if (int i = d.Find(p); i >= 0) {
    d.Select(i);
    return;
  }
  auto b = buffer::Load(p);
  if (!b) {
    ctx.Notifyf(msgAlert, "Could not open: {}", b.error().Message());
    return;
  }
  if (d.Pristine()) {
    d.Add(std::move(*b));
    d.Select(0);
    d.CloseCurrent();  // the untouched new document
    d.Select(0);
  } else {
    d.Add(std::move(*b));
    d.Select(d.Count() - 1);
  }
  if (!warnInvalidBytes(ctx, d.buf())) ctx.Notifyf(msgOK, "Opened {}", sys::Base(p));
  offerRecovery(ctx, d.Current());
}

// ---------------------------------------------------------------- saving

void save(Context& ctx, bool as, AfterSave then) {
  const buffer::Buffer& b = ctx.Docs().buf();
  if (b.ReadOnly() && !as) {
    ctx.Notify(msgAlert, "This document is read-only; use Save As.");
    return;
  }
  if (!as && !b.Path().empty()) {
    doSave(ctx, b.Path(), std::move(then));
    return;
  }
  auto d = std::make_unique<InputDialog>();
  d->title = "Save As";
  d->prompt = "File name";
  d->buttons = {{"OK", nullptr}, cancelButton()};
  std::string initial = b.Path();
  if (initial.empty()) {
    auto wd = sys::WorkingDir();
    initial = wd ? sys::Join(*wd, "untitled.md") : "untitled.md";
  }
  d->field.set(initial);
  d->onAccept = [then = std::move(then)](Context& c, const std::string& text) {
    std::string p = expandPath(text);
    if (!p.empty()) doSave(c, absPath(p), then);
  };
  ctx.Push(std::move(d));
}

void doSave(Context& ctx, const std::string& path, AfterSave then) {
  Documents& docs = ctx.Docs();
  if (path == docs.buf().Path()) {
    saveOverDisk(ctx, path, then);
    return;
  }
  // One file is never open in two tabs.
  if (int i = docs.Find(path); i >= 0 && i != docs.Current()) {
    ctx.Notifyf(msgAlert, "Could not save: {} is open in another tab", sys::Base(path));
    return;
  }
  auto st = sys::Stat(path);
  if (!st) {
    // Only a file that is not there may be written without asking.
    if (st.error().NotExist()) {
      writeFile(ctx, path, then);
    } else {
      ctx.Notifyf(msgAlert, "Could not save: {}", st.error().Message());
    }
    return;
  }
  auto d = std::make_unique<MessageDialog>();
  d->confirm = true;
  d->title = "Overwrite file";
  d->lines = {sys::Base(path) + " already exists.", "Replace it?"};
  d->buttons = {{"Yes", [path, then = std::move(then)](Context& c) { writeFile(c, path, then); }},
                {"No", nullptr, ButtonRole::Cancel}};
  d->focus = 1;  // Enter keeps the other file
  ctx.Push(std::move(d));
}

void writeFile(Context& ctx, const std::string& path, const AfterSave& then) {
  buffer::Buffer& b = ctx.Docs().buf();
  const std::string before = b.Path();
  if (auto st = b.SaveAs(path); !st) {
    ctx.Notifyf(msgAlert, "Could not save: {}", st.error().Message());
    return;
  }
  // The text is safe on disk: a copy kept for a crash is stale now.
  dropRecovery(before);
  dropRecovery(b.Path());
  b.SetReadOnly(false);
  ctx.Notifyf(msgOK, "Saved {}", sys::Base(b.Path()));
  if (then) then(ctx);
}

// ---------------------------------------------------------------- reload, close, quit

void reload(Context& ctx) {
  const buffer::Buffer& b = ctx.Docs().buf();
  if (b.Path().empty()) {
    ctx.Notify(msgAlert, "This document has never been saved.");
    return;
  }
  if (!b.Modified()) {
    reloadNow(ctx);
    return;
  }
  auto d = std::make_unique<MessageDialog>();
  d->confirm = true;
  d->title = "Reload from disk";
  d->lines = {"This document has unsaved changes.", "Discard them and reload?"};
  d->buttons = {{"Yes", [](Context& c) { reloadNow(c); }}, {"No", nullptr, ButtonRole::Cancel}};
  d->focus = 1;  // Enter keeps the changes
  ctx.Push(std::move(d));
}

void reloadNow(Context& ctx) {
  Documents& docs = ctx.Docs();
  const buffer::Buffer& old = docs.buf();
  // Loading a missing file gives an empty document; reloading one whose file
  // was deleted would wipe the only copy of its text left.
  if (auto st = sys::Stat(old.Path()); !st) {
    ctx.Notifyf(msgAlert, "Could not reload: {}", st.error().Message());
    return;
  }
  auto nb = buffer::Load(old.Path());
  if (!nb) {
    ctx.Notifyf(msgAlert, "Could not reload: {}", nb.error().Message());
    return;
  }
  // A read-only mark set by the option or the user survives the reload.
  if (old.ReadOnly()) (*nb)->SetReadOnly(true);
  int64_t line = docs.view().Cursor.Line;
  docs.Replace(std::move(*nb));
  docs.view().MoveToLine(line + 1, false);
  if (!warnInvalidBytes(ctx, docs.buf())) ctx.Notifyf(msgOK, "Reloaded {}", docs.buf().DisplayName());
}

void closeTab(Context& ctx) {
  Documents& docs = ctx.Docs();
  if (!docs.buf().Modified()) {
    dropRecovery(docs.buf().Path());
    docs.CloseCurrent();
    return;
  }
  askUnsaved(
      ctx, docs.buf().DisplayName(),
      [](Context& c) { save(c, false, [](Context& c2) { closeTab(c2); }); },
      [](Context& c) {
        dropRecovery(c.Docs().buf().Path());
        c.Docs().CloseCurrent();
      });
}

void tryQuit(Context& ctx) {
  Documents& docs = ctx.Docs();
  std::vector<int> mod;
  for (int i = 0; i < docs.Count(); i++) {
    if (docs.At(i).Buf->Modified()) mod.push_back(i);
  }
  if (mod.empty()) {
    for (int i = 0; i < docs.Count(); i++) dropRecovery(docs.At(i).Buf->Path());
    ctx.Quit();
    return;
  }
  docs.Select(mod[0]);
  std::string first = docs.buf().DisplayName();
  if (mod.size() > 1) first = fmt::format("{} (and {} more)", first, mod.size() - 1);
  askUnsaved(
      ctx, first, [](Context& c) { save(c, false, [](Context& c2) { tryQuit(c2); }); },
      [mod](Context& c) {
        for (int i : mod) {
          if (i < c.Docs().Count()) c.Docs().At(i).Buf->SetModified(false);
        }
        for (int i = 0; i < c.Docs().Count(); i++) dropRecovery(c.Docs().At(i).Buf->Path());
        c.Quit();
      });
}

void browse(Context& ctx) {
  Documents& docs = ctx.Docs();
  const std::string text = docs.buf().Text();
  web::PageRequest req;
  req.Source = text;
  req.Path = docs.buf().Path();
  req.Theme = "auto";
  req.Options = docs.Markdown();
  web::Browsed b = web::Browse(req);
  // The page is kept as the tab's preview file so it goes with the tab.
  if (!b.Path.empty()) web::RecordPreview(docs.tab().previewFile, b.Path);
  if (!b.Status) {
    ctx.Notify(msgAlert, web::BrowseFailure(b));
    return;
  }
  ctx.Notifyf(msgOK, "Opened {} in your browser", sys::Base(b.Path));
}

}  // namespace kiv::ui
