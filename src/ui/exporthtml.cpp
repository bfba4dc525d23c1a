#include "ui/exporthtml.h"

#include <memory>

#include "sys/file.h"
#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/textcopy.h"
#include "ui/util.h"
#include "ui/vaultindex.h"
#include "ui/worker.h"
#include "web/browse.h"

namespace kiv::ui {

namespace {

// Renders and writes on the worker from a copy of the text (copied a part
// per turn of the loop when long), so a long document never holds up the keys.
void writePage(Context& ctx, const std::string& path) {
  Documents& docs = ctx.Docs();
  web::PageRequest req;
  req.Path = docs.buf().Path();
  req.Root = ctx.Vault().Root();
  req.Output = path;
  req.Options = docs.Markdown();
  static constexpr const char* kExportRequest = "export";
  const bool started = copyText(ctx, kExportRequest, [req](Context& c, std::shared_ptr<const std::string> text) {
    c.Background().Post([req, text]() mutable -> Worker::Done {
      req.Source = *text;
      if (!req.Path.empty()) req.Root = VaultRootOf(req.Root, req.Path);
      auto written = web::Export(req);
      return [written = std::move(written)](Context& c2) {
        // Written whether or not the request was dropped meanwhile: say so.
        endTextRequest(c2, kExportRequest);
        if (!written) {
          c2.Notifyf(msgAlert, "Export failed: {}", written.error().Message());
          return;
        }
        c2.Notifyf(msgOK, "Wrote {}", *written);
      };
    });
  }, "Export cancelled");
  if (started) {
    ctx.Notifyf(msgInfo, "Writing {}\u2026", sys::Base(path));
  } else {
    ctx.Notify(msgAlert, "Still writing the last page: try again when it is done");
  }
}

}  // namespace

std::string defaultExportPath(std::string_view docPath) {
  if (docPath.empty()) return "export.html";
  size_t sep = docPath.find_last_of("/\\");
  size_t base = sep == std::string_view::npos ? 0 : sep + 1;
  size_t dot = docPath.rfind('.');
  // A name that only starts with a dot (".notes") has no extension.
  std::string stem(dot == std::string_view::npos || dot <= base ? docPath : docPath.substr(0, dot));
  std::string out = stem + ".html";
  if (out == docPath) out = stem + ".export.html";
  return out;
}

void exportTo(Context& ctx, const std::string& path) {
  if (path.empty()) return;
  const std::string p = absPath(path);
  Documents& docs = ctx.Docs();
  // Any open document's file, under whatever name (a link, a hard link),
  // holds text the page must never replace.
  if (int i = docs.Find(p); i >= 0) {
    ctx.Notifyf(msgAlert, "Export failed: {} is an open document; choose another file", sys::Base(p));
    return;
  }
  auto st = sys::Stat(p);
  if (!st) {
    if (st.error().NotExist()) {
      writePage(ctx, p);
    } else {
      ctx.Notifyf(msgAlert, "Export failed: {}", st.error().Message());
    }
    return;
  }
  if (st->Type == sys::FileType::Directory) {
    ctx.Notifyf(msgAlert, "Export failed: {} is a folder", p);
    return;
  }
  auto d = std::make_unique<MessageDialog>();
  d->confirm = true;
  d->title = "Overwrite file";
  d->lines = {sys::Base(p) + " already exists.", "Replace it?"};
  d->buttons = {{"Yes", [p](Context& c) { writePage(c, p); }}, {"No", nullptr, ButtonRole::Cancel}};
  d->focus = 1;  // Enter keeps the other file
  ctx.Push(std::move(d));
}

void promptExport(Context& ctx) {
  auto d = std::make_unique<InputDialog>();
  d->title = "Export to HTML";
  d->prompt = "Output file";
  d->buttons = {{"OK", nullptr}, {"Cancel", nullptr, ButtonRole::Cancel}};
  d->field.set(defaultExportPath(ctx.Docs().buf().Path()));
  d->onAccept = [](Context& c, const std::string& text) {
    std::string p = expandPath(text);
    if (!p.empty()) exportTo(c, p);
  };
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui
