#include "ui/files.h"

#include <cerrno>
#include <memory>

#include "sys/file.h"
#include "ui/dialog.h"
#include "ui/disk.h"
#include "ui/documents.h"
#include "ui/recovery.h"
#include "ui/textcopy.h"
#include "ui/util.h"
#include "ui/vaultindex.h"
#include "ui/workspace.h"
#include "ui/worker.h"
#include "buffer/recovery.h"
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

// When a save of the current document (or, with any, of any document) is
// on the worker, runs again once it is done, on the same document, and
// returns true: questions and writes then see the file as saved.
bool afterSaving(Context& ctx, bool any, std::function<void(Context&)> again) {
  Documents& docs = ctx.Docs();
  bool busy = docs.tab().saving;
  for (int i = 0; any && !busy && i < docs.Count(); i++) busy = docs.At(i).saving;
  if (!busy) return false;
  ctx.Background().Post([id = docs.tab().id, again = std::move(again)]() -> Worker::Done {
    return [id, again](Context& c) {
      int i = c.Docs().IndexOf(id);
      if (i < 0) return;
      c.Docs().Select(i);
      again(c);
    };
  });
  return true;
}

}  // namespace

bool warnInvalidBytes(Context& ctx, const buffer::Buffer& b) {
  if (!b.InvalidBytes) return false;
  // The marks are the user's only sign that the file is in another encoding.
  ctx.Notifyf(msgAlert, "{} has bytes that are not UTF-8: they show as <..> and are saved as they were",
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
  if (afterSaving(ctx, false, [as, then](Context& c) { save(c, as, then); })) return;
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
  // Another name of the document's own file (a link to it) is no other
  // file to ask about: it is saving the document.
  if (path == docs.buf().Path() || docs.buf().IsFile(path)) {
    saveOverDisk(ctx, docs.buf().Path(), then);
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
  Tab& t = ctx.Docs().tab();
  buffer::Buffer& b = *t.Buf;
  // The text as it is now is what gets written; typing goes on meanwhile.
  auto snap = std::make_shared<buffer::SaveSnapshot>(b.Snapshot(path));
  t.saving = true;
  t.saveSeen = {};
  const std::string before = recoveryName(t);
  ctx.Background().Post([snap, before, id = t.id, buf = &b, then]() -> Worker::Done {
    auto disk = buffer::Buffer::WriteSnapshot(*snap);
    // Millions of line handles are let go here, not on the loop.
    snap->Text = buffer::TextSnapshot();
    if (disk) {
      // The text is safe on disk: a copy kept for a crash is stale now.
      buffer::RemoveRecovery(before);
      buffer::RemoveRecovery(snap->Path);
    }
    return [snap, disk = std::move(disk), id, buf, then](Context& c) {
      Documents& docs = c.Docs();
      int i = docs.IndexOf(id);
      Tab* tab = i >= 0 ? &docs.At(i) : nullptr;
      if (tab) tab->saving = false;
      if (!disk) {
        // The failing call names a temporary file; a full disk is about the
        // document.
        if (disk.error().Code() == ENOSPC) {
          c.Notifyf(msgAlert, "Could not save {}: no space left on device", sys::Base(snap->Path));
        } else {
          c.Notifyf(msgAlert, "Could not save: {}", disk.error().Message());
        }
        return;
      }
      std::string name = sys::Base(snap->Path);
      // The tab may have closed, or its buffer been replaced, meanwhile:
      // the file is written all the same.
      if (tab && tab->Buf.get() == buf) {
        buf->Saved(*snap, *disk);
        buf->SetReadOnly(false);
        tab->diskNoticed = buffer::DiskChange::None;
        // Its copy went with the save; text typed since needs a new one.
        tab->kept = false;
        tab->keptVersion = 0;
        tab->unkeptSince = {};
      }
      c.Notifyf(msgOK, "Saved {}", name);
      if (then && tab) {
        docs.Select(i);
        then(c);
      }
    };
  });
}

// ---------------------------------------------------------------- reload, close, quit

void reload(Context& ctx) {
  if (afterSaving(ctx, false, [](Context& c) { reload(c); })) return;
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
  loadAgain(ctx, [](Context& c, std::unique_ptr<buffer::Buffer> nb) {
    Documents& d = c.Docs();
    // A read-only mark set by the option or the user survives the reload.
    if (d.buf().ReadOnly()) nb->SetReadOnly(true);
    int64_t line = d.view().Cursor.Line;
    d.Replace(std::move(nb));
    d.view().MoveToLine(line + 1, false);
    if (!warnInvalidBytes(c, d.buf())) c.Notifyf(msgOK, "Reloaded {}", d.buf().DisplayName());
  });
}

void closeTab(Context& ctx) {
  if (afterSaving(ctx, false, [](Context& c) { closeTab(c); })) return;
  Documents& docs = ctx.Docs();
  if (!docs.buf().Modified()) {
    dropRecovery(ctx, docs.tab());
    docs.CloseCurrent();
    return;
  }
  askUnsaved(
      ctx, docs.buf().DisplayName(),
      [](Context& c) { save(c, false, [](Context& c2) { closeTab(c2); }); },
      [](Context& c) {
        dropRecovery(c, c.Docs().tab());
        c.Docs().CloseCurrent();
      });
}

void tryQuit(Context& ctx) {
  // A save on its way decides what is left unsaved.
  if (afterSaving(ctx, true, [](Context& c) { tryQuit(c); })) return;
  Documents& docs = ctx.Docs();
  std::vector<int> mod;
  for (int i = 0; i < docs.Count(); i++) {
    if (docs.At(i).Buf->Modified()) mod.push_back(i);
  }
  if (mod.empty()) {
    for (int i = 0; i < docs.Count(); i++) dropRecovery(ctx, docs.At(i));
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
        for (int i = 0; i < c.Docs().Count(); i++) dropRecovery(c, c.Docs().At(i));
        c.Quit();
      });
}

void browse(Context& ctx) {
  Documents& docs = ctx.Docs();
  // Rendering and waiting for the browser's answer (up to a second and a
  // half) happen on the worker, from a copy of the text.
  web::PageRequest req;
  req.Path = docs.buf().Path();
  req.Root = ctx.Vault().Root();
  req.Theme = "auto";
  req.Options = docs.Markdown();
  // The text is copied a part per turn of the loop when long.
  static constexpr const char* kBrowseRequest = "browse";
  auto render = [req, id = docs.tab().id](Context& c0, std::shared_ptr<const std::string> text) {
    c0.Background().Post([req, text, id]() mutable -> Worker::Done {
      req.Source = *text;
      if (!req.Path.empty()) req.Root = VaultRootOf(req.Root, req.Path);
      web::Browsed b = web::Browse(req);
      return [b = std::move(b), id](Context& c) {
        endTextRequest(c, kBrowseRequest);  // the browser has it either way
        // The page is kept as the tab's preview file so it goes with the tab.
        if (int i = c.Docs().IndexOf(id); i >= 0) {
          web::RecordPreview(c.Docs().At(i).previewFile, b.Path);
        } else {
          web::CleanupPreview(b.Path);  // its tab closed meanwhile
        }
        if (!b.Status) {
          c.Notify(msgAlert, web::BrowseFailure(b));
          return;
        }
        c.Notifyf(msgOK, "Opened {} in your browser", sys::Base(b.Path));
      };
    });
  };
  if (!copyText(ctx, kBrowseRequest, std::move(render), "Cancelled: not opened in the browser"))
    ctx.Notify(msgAlert, "Still preparing the last page for the browser");
}

}  // namespace kiv::ui
