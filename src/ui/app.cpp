#include "ui/app.h"

#include <cstdio>
#include <exception>

#include "sys/file.h"
#include "term/utf8.h"
#include "sys/clipboard.h"
#include "ui/keymap.h"
#include "web/browse.h"
#include "web/template.h"

namespace kiv::ui {

using term::Event;

sys::Result<std::unique_ptr<App>> App::New(Config cfg) {
  auto t = term::Terminal::New();
  if (!t) return sys::Wrap("cannot open the terminal", t.error());
  return NewOn(std::move(*t), std::move(cfg));
}

sys::Result<std::unique_ptr<App>> App::NewOn(std::unique_ptr<term::Terminal> t, Config cfg) {
  std::unique_ptr<App> a(new App());
  a->tty = std::move(t);
  a->cfg = std::move(cfg);
  if (a->cfg.Editor) a->opts = *a->cfg.Editor;
  if (a->cfg.Markdown) a->mdOpts = *a->cfg.Markdown;
  a->theme = &ThemeByName(a->cfg.Theme);
  a->showMenu = !a->cfg.NoMenu && !a->cfg.Zen;
  // Starting in zen mode hides what entering it hides, the tab strip too.
  a->showTabs = !a->cfg.Zen;
  a->showStatus = !a->cfg.Zen;
  a->zen = a->cfg.Zen;
  a->vaultRoot = a->cfg.Vault;
  a->scr = term::NewScreen(*a->tty);
  for (const std::string& f : a->cfg.Files) {
    std::string p = absPath(f);
    // The same file named twice is one document.
    bool open = false;
    for (const auto& tb : a->tabs) open = open || tb->Buf->Path() == p;
    if (open) continue;
    auto b = buffer::Load(p);
    if (!b) return b.error();
    if (a->cfg.ReadOnly) (*b)->SetReadOnly(true);
    a->addTab(std::move(*b));
  }
  if (a->tabs.empty()) a->addTab(buffer::NewBuffer());
  for (const auto& t : a->tabs) {
    if (a->warnInvalidBytes(*t->Buf)) break;
  }
  if (a->cfg.StartLine > 0) a->tabs[0]->View->MoveToLine(a->cfg.StartLine, false);
  return a;
}

App::~App() = default;

void App::addTab(std::unique_ptr<buffer::Buffer> b) {
  auto t = std::make_unique<Tab>();
  t->Buf = std::move(b);
  t->View = std::make_unique<editor::View>(t->Buf.get(), &opts);
  t->HL = std::make_unique<editor::Highlighter>(mdOpts);
  t->View->HL = t->HL.get();
  tabs.push_back(std::move(t));
}

// ---------------------------------------------------------------- the loop

sys::Status App::Run() {
  if (auto st = tty->Start(); !st) return sys::Wrap("cannot switch the terminal to raw mode", st.error());
  bool gone = false;
  std::vector<Recovered> rec;
  try {
    if (!cfg.NoMouse) tty->SetMouse(true);
    // Copies also reach the system clipboard through the terminal (OSC 52).
    sys::SetTerminalCopy([this](std::string_view text) { (void)tty->WriteClipboardOSC52(text); });
    setTitle();
    draw();
    while (!quit) {
      // Wake for the status message's expiry too, so it clears without input.
      auto timeout = std::chrono::milliseconds(-1);
      // An expired message that no status line showed must not keep waking us.
      if (!message.empty() && now() >= msgExpiry) message.clear();
      if (!message.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(msgExpiry - now());
        timeout = std::max(left, std::chrono::milliseconds(0)) + std::chrono::milliseconds(1);
      }
      auto ev = tty->WaitEvent(timeout);
      if (!ev) {
        if (tty->EventsClosed()) {
          gone = true;
          break;
        }
        draw();
        continue;
      }
      handle(*ev);
      while (!quit) {
        auto more = tty->PollEvent();
        if (!more) break;
        handle(*more);
      }
      if (!quit) draw();
    }
    gone = gone || gone_;
    if (gone) rec = writeRecovery();
  } catch (const std::exception& ex) {
    rec = writeRecovery();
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

void App::shutdown() {
  for (auto& t : tabs) web::CleanupPreview(t->previewFile);
  sys::SetTerminalCopy(nullptr);
  tty->Stop();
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

std::vector<Recovered> App::writeRecovery() {
  std::vector<Recovered> out;
  auto writeIn = [](const std::string& dir, const std::string& base, const buffer::Buffer& b,
                    std::string& err) -> std::string {
    auto f = sys::CreateTemp(dir, base + ".recovered-*");
    if (!f) {
      err = f.error().Message();
      return "";
    }
    std::string path = f->Path();
    sys::Status st = sys::Ok();
    if (auto n = b.WriteTo(*f); !n) st = n.error();
    if (st) st = f->Sync();
    if (auto c = f->Close(); st && !c) st = c;
    if (!st) {
      err = st.error().Message();
      (void)sys::Remove(path);
      return "";
    }
    return path;
  };
  for (const auto& t : tabs) {
    const buffer::Buffer& b = *t->Buf;
    if (!b.Modified()) continue;
    Recovered r;
    r.document = b.Path().empty() ? b.DisplayName() : b.Path();
    std::string dir = b.Path().empty() ? "" : sys::Dir(b.Path());
    if (dir.empty()) {
      auto wd = sys::WorkingDir();
      dir = wd ? *wd : sys::TempDir();
    }
    r.file = writeIn(dir, b.DisplayName(), b, r.error);
    if (r.file.empty()) r.file = writeIn(sys::TempDir(), b.DisplayName(), b, r.error);
    out.push_back(std::move(r));
  }
  return out;
}

// ---------------------------------------------------------------- routing

void App::handle(const Event& e) {
  if (e.Kind != term::EventMouse && e.Kind != term::EventResize && e.Kind != term::EventFocus) scrolledAway_ = false;
  switch (e.Kind) {
    case term::EventMouse:
      handleMouse(e);
      return;
    case term::EventResize:
      scr->Resize(std::max(1, e.Cols), std::max(1, e.Rows));
      return;
    case term::EventPaste:
      if (dialog) {
        dialog->paste(e.Text);
      } else if (!readOnlyGuard()) {
        view().PasteText(e.Text);
        afterEdit();
      }
      return;
    case term::EventFocus:
      return;
    case term::EventError:
    case term::EventQuit:
      // The terminal is going away: nobody is left to answer a question.
      gone_ = true;
      quit = true;
      return;
    default:
      handleKey(e);
  }
}

void App::handleMouse(const Event& e) {
  if (overlay) {
    overlay->mouse(*this, e);
    return;
  }
  if (dialog) {
    dialog->mouse(*this, e);
    return;
  }
  if (e.Action != term::MousePress) return;
  if (e.Button == term::WheelUp || e.Button == term::WheelDown) {
    view().ScrollBy(e.Button == term::WheelUp ? -3 : 3);
    scrolledAway_ = true;
    return;
  }
  scrolledAway_ = false;
  if (e.Button != term::ButtonLeft) return;
  for (const tabHit& h : tabHits) {
    if (!h.rect.Contains(e.X, e.Y)) continue;
    if (h.close) {
      switchTab(h.index);
      closeTab();
    } else if (h.index != cur) {
      cur = h.index;
      setTitle();
    }
    return;
  }
  if (rEditor.Contains(e.X, e.Y)) {
    auto hit = view().posAtScreen(e.X - rEditor.X, e.Y - rEditor.Y);
    view().moveTo(hit.At, (e.Mod & term::ModShift) != 0);
    view().wantCol = -1;
  }
}

void App::handleKey(const Event& e) {
  if (overlay) {
    overlay->key(*this, e);
    return;
  }
  if (dialog) {
    dialog->key(*this, e);
    return;
  }
  if (auto k = keyID(e)) {
    Action a = ActionForKey(*k);
    if (a != ActNone) {
      Do(a);
      return;
    }
  }
  editKey(e);
}

void App::editKey(const Event& e) {
  if (e.Key > term::KeyPgDn) return;
  editor::View& v = view();
  const bool shift = e.Mod & term::ModShift, ctrl = e.Mod & term::ModCtrl;
  switch (e.Key) {
    case term::KeyRune:
      if (e.Mod & (term::ModAlt | term::ModCtrl)) break;
      if (readOnlyGuard()) return;
      v.InsertRune(e.Rune);
      afterEdit();
      break;
    case term::KeyEnter:
      if (readOnlyGuard()) return;
      v.InsertNewline();
      afterEdit();
      break;
    case term::KeyBackspace:
      if (readOnlyGuard()) return;
      v.Backspace();
      afterEdit();
      break;
    case term::KeyDelete:
      if (readOnlyGuard()) return;
      v.Delete();
      afterEdit();
      break;
    case term::KeyUp:
      ctrl ? v.MoveParagraph(-1, shift) : v.MoveUp(shift);
      break;
    case term::KeyDown:
      ctrl ? v.MoveParagraph(1, shift) : v.MoveDown(shift);
      break;
    case term::KeyLeft:
      ctrl ? v.MoveWordLeft(shift) : v.MoveLeft(shift);
      break;
    case term::KeyRight:
      ctrl ? v.MoveWordRight(shift) : v.MoveRight(shift);
      break;
    case term::KeyHome:
      ctrl ? v.MoveDocStart(shift) : v.MoveHome(shift);
      break;
    case term::KeyEnd:
      ctrl ? v.MoveDocEnd(shift) : v.MoveEnd(shift);
      break;
    case term::KeyPgUp:
      v.MovePage(-1, shift);
      break;
    case term::KeyPgDn:
      v.MovePage(1, shift);
      break;
    default:
      break;
  }
  v.EnsureVisible();
}

// ---------------------------------------------------------------- bookkeeping

void App::notify(msgKind kind, std::string text) {
  message = std::move(text);
  msgStyle = kind;
  msgExpiry = now() + (kind == msgAlert ? std::chrono::seconds(6) : std::chrono::seconds(4));
}

void App::afterEdit() {
  // The highlighter notices the changed lines through the buffer itself, so
  // only the states below the edit are recomputed, not the whole document.
  view().EnsureVisible();
  setTitle();
}

bool App::warnInvalidBytes(const buffer::Buffer& b) {
  if (!b.InvalidBytes) return false;
  // Saving writes U+FFFD where the file had other bytes: say so before the
  // user edits and saves a file in another encoding.
  notifyf(msgAlert, "{} is not valid UTF-8: unreadable bytes show as \uFFFD and are saved that way", b.DisplayName());
  return true;
}

bool App::readOnlyGuard() {
  if (!buf().ReadOnly()) return false;
  notify(msgAlert, "This document is read-only.");
  return true;
}

void App::setTitle() {
  std::string t = buf().Modified() ? "* " : "";
  t += buf().DisplayName();
  t += " - kiv";
  tty->SetTitle(t);
}

void App::switchTab(int i) {
  int n = static_cast<int>(tabs.size());
  if (n < 2) return;
  cur = ((i % n) + n) % n;
  setTitle();
}

void App::newDocument() {
  addTab(buffer::NewBuffer());
  cur = static_cast<int>(tabs.size()) - 1;
  notify(msgInfo, "New document");
  setTitle();
}

void App::setTheme(const Theme& t) {
  theme = &t;
  scr->Invalidate();
}

void App::cycleTheme() {
  setTheme(NextTheme(theme->Name));
  notifyf(msgInfo, "Theme: {}", theme->Name);
}

void App::OpenPath(const std::string& path) {
  std::string p = absPath(path);
  for (int i = 0; i < static_cast<int>(tabs.size()); i++) {
    if (tabs[static_cast<size_t>(i)]->Buf->Path() == p) {
      cur = i;
      setTitle();
      return;
    }
  }
  auto b = buffer::Load(p);
  if (!b) {
    notifyf(msgAlert, "Could not open: {}", b.error().Message());
    return;
  }
  const buffer::Buffer& only = *tabs[0]->Buf;
  if (tabs.size() == 1 && only.Path().empty() && !only.Modified() && only.LineCount() == 1 && only.LineLen(0) == 0) {
    tabs.clear();
    addTab(std::move(*b));
    cur = 0;
  } else {
    addTab(std::move(*b));
    cur = static_cast<int>(tabs.size()) - 1;
  }
  if (!warnInvalidBytes(buf())) notifyf(msgOK, "Opened {}", sys::Base(p));
  setTitle();
}

// ---------------------------------------------------------------- saving

void App::save(bool as) {
  buffer::Buffer& b = buf();
  if (b.ReadOnly() && !as) {
    notify(msgAlert, "This document is read-only; use Save As.");
    return;
  }
  if (!as && !b.Path().empty()) {
    doSave(b.Path());
    return;
  }
  auto d = std::make_unique<Dialog>();
  d->kind = dlgInput;
  d->title = "Save As";
  d->prompt = "File name";
  d->buttons = {{"OK", nullptr}, {"Cancel", nullptr}};
  std::string initial = b.Path();
  if (initial.empty()) {
    auto wd = sys::WorkingDir();
    initial = wd ? sys::Join(*wd, "untitled.md") : "untitled.md";
  }
  d->field.set(initial);
  d->onAccept = [](App& a, const std::string& text) {
    std::string p = expandPath(text);
    if (!p.empty()) a.doSave(absPath(p));
  };
  dialog = std::move(d);
}

void App::doSave(const std::string& path) {
  const buffer::Buffer& b = buf();
  if (path == b.Path()) {
    writeFile(path);
    return;
  }
  // One file is never open in two tabs.
  for (const auto& t : tabs) {
    if (t.get() != &tab() && t->Buf->Path() == path) {
      notifyf(msgAlert, "Could not save: {} is open in another tab", sys::Base(path));
      return;
    }
  }
  auto st = sys::Stat(path);
  if (!st) {
    // Only a file that is not there may be written without asking.
    if (st.error().NotExist()) {
      writeFile(path);
    } else {
      notifyf(msgAlert, "Could not save: {}", st.error().Message());
    }
    return;
  }
  auto d = std::make_unique<Dialog>();
  d->kind = dlgConfirm;
  d->title = "Overwrite file";
  d->lines = {sys::Base(path) + " already exists.", "Replace it?"};
  d->buttons = {{"Yes", [path](App& a) { a.writeFile(path); }}, {"No", nullptr}};
  dialog = std::move(d);
}

void App::writeFile(const std::string& path) {
  buffer::Buffer& b = buf();
  if (auto st = b.SaveAs(path); !st) {
    notifyf(msgAlert, "Could not save: {}", st.error().Message());
    return;
  }
  b.SetReadOnly(false);
  notifyf(msgOK, "Saved {}", sys::Base(b.Path()));
  setTitle();
}

// ---------------------------------------------------------------- reload, close, quit

void App::reload() {
  const buffer::Buffer& b = buf();
  if (b.Path().empty()) {
    notify(msgAlert, "This document has never been saved.");
    return;
  }
  if (!b.Modified()) {
    reloadNow();
    return;
  }
  auto d = std::make_unique<Dialog>();
  d->kind = dlgConfirm;
  d->title = "Reload from disk";
  d->lines = {"This document has unsaved changes.", "Discard them and reload?"};
  d->buttons = {{"Yes", [](App& a) { a.reloadNow(); }}, {"No", nullptr}};
  dialog = std::move(d);
}

void App::reloadNow() {
  Tab& t = tab();
  // Loading a missing file gives an empty document; reloading one whose file
  // was deleted would wipe the only copy of its text left.
  if (auto st = sys::Stat(t.Buf->Path()); !st) {
    notifyf(msgAlert, "Could not reload: {}", st.error().Message());
    return;
  }
  auto nb = buffer::Load(t.Buf->Path());
  if (!nb) {
    notifyf(msgAlert, "Could not reload: {}", nb.error().Message());
    return;
  }
  // A read-only mark set by the option or the user survives the reload.
  if (t.Buf->ReadOnly()) (*nb)->SetReadOnly(true);
  int64_t line = t.View->Cursor.Line;
  t.Buf = std::move(*nb);
  t.View = std::make_unique<editor::View>(t.Buf.get(), &opts);
  t.HL = std::make_unique<editor::Highlighter>(mdOpts);
  t.View->HL = t.HL.get();
  t.View->MoveToLine(line + 1, false);
  if (!warnInvalidBytes(*t.Buf)) notifyf(msgOK, "Reloaded {}", t.Buf->DisplayName());
  setTitle();
}

void App::askUnsaved(const std::string& first, std::function<void(App&)> onSave,
                     std::function<void(App&)> onDiscard) {
  auto d = std::make_unique<Dialog>();
  d->kind = dlgConfirm;
  d->title = "Unsaved changes";
  d->lines = {first + " has unsaved changes.", "", "Save before closing?"};
  d->buttons = {{"Save", std::move(onSave)}, {"Discard", std::move(onDiscard)}, {"Cancel", nullptr}};
  dialog = std::move(d);
}

void App::closeTab() {
  if (!buf().Modified()) {
    closeNow();
    return;
  }
  askUnsaved(
      buf().DisplayName(),
      [](App& a) {
        a.save(false);
        if (!a.dialog) a.closeTab();
      },
      [](App& a) { a.closeNow(); });
}

// The current document as a page in the web browser; the page is kept as
// the tab's preview file so it is removed with the tab.
void App::browse() {
  const std::string text = buf().Text();
  web::PageRequest req;
  req.Source = text;
  req.Path = buf().Path();
  req.Theme = "auto";
  req.Options = mdOpts;
  web::Browsed b = web::Browse(req);
  if (!b.Path.empty()) web::RecordPreview(tab().previewFile, b.Path);
  if (!b.Status) {
    notify(msgAlert, web::BrowseFailure(b));
    return;
  }
  notifyf(msgOK, "Opened {} in your browser", sys::Base(b.Path));
}

void App::closeNow() {
  Tab& t = tab();
  web::CleanupPreview(t.previewFile);
  tabs.erase(tabs.begin() + cur);
  if (tabs.empty()) addTab(buffer::NewBuffer());
  if (cur >= static_cast<int>(tabs.size())) cur = static_cast<int>(tabs.size()) - 1;
  setTitle();
}

void App::tryQuit() {
  std::vector<int> mod;
  for (int i = 0; i < static_cast<int>(tabs.size()); i++) {
    if (tabs[static_cast<size_t>(i)]->Buf->Modified()) mod.push_back(i);
  }
  if (mod.empty()) {
    quit = true;
    return;
  }
  cur = mod[0];
  setTitle();
  std::string first = buf().DisplayName();
  if (mod.size() > 1) first = fmt::format("{} (and {} more)", first, mod.size() - 1);
  askUnsaved(
      first,
      [](App& a) {
        a.save(false);
        if (!a.dialog) a.tryQuit();
      },
      [mod](App& a) {
        for (int i : mod) {
          if (i < static_cast<int>(a.tabs.size())) a.tabs[static_cast<size_t>(i)]->Buf->SetModified(false);
        }
        a.quit = true;
      });
}

void App::escape() {
  if (overlay) {
    overlay.reset();
    return;
  }
  if (dialog) {
    dialog.reset();
    return;
  }
  editor::View& v = view();
  if (v.HasSelection()) {
    v.ClearSelection();
    return;
  }
  notifyf(msgInfo, "Press {} to quit, {} for help", ActionKey(ActQuit), ActionKey(ActHelp));
}

// ---------------------------------------------------------------- actions

void App::Do(int action) {
  if (action < 1 || action >= kActionCount) return;
  const Action a = static_cast<Action>(action);
  editor::View& v = view();
  auto onOff = [](bool on) { return on ? "on" : "off"; };
  // Guarded edits announce a read-only document before trying.
  auto guarded = [&](auto op) {
    if (readOnlyGuard()) return;
    op();
    afterEdit();
  };
  switch (a) {
    case ActNew: newDocument(); break;
    case ActSave: save(false); break;
    case ActSaveAs: save(true); break;
    case ActReload: reload(); break;
    case ActClose: closeTab(); break;
    case ActQuit: tryQuit(); break;
    case ActBrowse: browse(); break;
    case ActUndo:
      if (!v.Undo()) notify(msgInfo, "Nothing to undo");
      afterEdit();
      break;
    case ActRedo:
      if (!v.Redo()) notify(msgInfo, "Nothing to redo");
      afterEdit();
      break;
    case ActCut: guarded([&] { v.Cut(); }); break;
    case ActCopy:
      v.Copy();
      notify(msgInfo, "Copied");
      break;
    case ActPaste:
      guarded([&] {
        if (!v.Paste()) notify(msgInfo, "The clipboard is empty");
      });
      break;
    case ActSelectAll: v.SelectAll(); break;
    case ActSelectLine: v.SelectLine(); break;
    case ActDeleteLine: guarded([&] { v.DeleteLine(); }); break;
    case ActDuplicateLine: guarded([&] { v.DuplicateLine(); }); break;
    case ActMoveLineUp: guarded([&] { v.MoveLines(-1); }); break;
    case ActMoveLineDown: guarded([&] { v.MoveLines(1); }); break;
    case ActIndent: guarded([&] { v.Tab(); }); break;
    case ActOutdent: guarded([&] { v.Outdent(); }); break;
    // Unguarded on purpose: on a read-only document these do nothing and
    // say nothing (the view refuses them itself).
    case ActDeleteWordLeft: v.DeleteWordLeft(); afterEdit(); break;
    case ActDeleteWordRight: v.DeleteWordRight(); afterEdit(); break;
    case ActDeleteToLineEnd: v.DeleteToLineEnd(); afterEdit(); break;
    case ActDeleteToLineStart: v.DeleteToLineStart(); afterEdit(); break;
    case ActHardBreak: guarded([&] { v.InsertHardBreak(); }); break;
    case ActNextHeading:
    case ActPrevHeading:
      if (!v.MoveHeading(a == ActNextHeading ? 1 : -1)) {
        notify(msgInfo, a == ActNextHeading ? "No further headings" : "No earlier headings");
      }
      v.EnsureVisible();
      break;
    case ActNextTab: switchTab(cur + 1); break;
    case ActPrevTab: switchTab(cur - 1); break;
    case ActCenterLine: v.CenterCursor(); break;
    case ActToggleWrap:
      opts.Wrap = !opts.Wrap;
      v.EnsureVisible();
      notifyf(msgInfo, "Word wrap {}", onOff(opts.Wrap));
      break;
    case ActToggleNumbers:
      opts.LineNumbers = !opts.LineNumbers;
      notifyf(msgInfo, "Line numbers {}", onOff(opts.LineNumbers));
      break;
    case ActToggleWhitespace:
      opts.ShowWhitespace = !opts.ShowWhitespace;
      notifyf(msgInfo, "Whitespace markers {}", onOff(opts.ShowWhitespace));
      break;
    case ActTypewriter:
      opts.TypewriterMode = !opts.TypewriterMode;
      v.EnsureVisible();
      notifyf(msgInfo, "Typewriter mode {}", onOff(opts.TypewriterMode));
      break;
    case ActToggleMenu: showMenu = !showMenu; break;
    case ActZen:
      zen = !zen;
      showMenu = !zen && !cfg.NoMenu;
      showStatus = !zen;
      showTabs = !zen;
      notifyf(msgInfo, "Zen mode {}", onOff(zen));
      break;
    case ActCycleTheme: cycleTheme(); break;
    case ActPickTheme: showThemePicker(); break;
    case ActRedraw:
      scr->Invalidate();
      tab().HL->Invalidate(0);
      break;
    case ActEscape: escape(); break;
    default:
      break;  // connected as the commands behind them land
  }
}

}  // namespace kiv::ui
