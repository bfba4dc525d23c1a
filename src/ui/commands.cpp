/*
 * Carries out the command words that accept an argument. An empty argument falls back to the
 * interactive prompt or flips the setting, while a given one is used directly. The switches write
 * straight into the current document's options or buffer through parseToggle and report the new
 * state in the status line.
 */
#include "ui/commands.h"

#include <algorithm>

#include "ui/commandbar.h"
#include "ui/context.h"
#include "ui/documents.h"
#include "ui/exporthtml.h"
#include "ui/filebrowser.h"
#include "ui/files.h"
#include "ui/gotoline.h"
#include "ui/numbers.h"
#include "ui/themepicker.h"
#include "ui/util.h"

namespace kiv::ui {

namespace {

const char* onOff(bool on) { return on ? "on" : "off"; }

// An argument that expands to nothing saves nothing and shows no message. Otherwise both /save and
// /saveas write to the absolute form of the path.
void saveTo(Context& ctx, std::string_view arg) {
  std::string p = expandPath(arg);
  if (!p.empty()) doSave(ctx, absPath(p));
}

}  // namespace

void cmdOpen(Context& ctx, std::string_view arg) {
  if (arg.empty()) {
    promptOpen(ctx);
    return;
  }
  openTyped(ctx, expandPath(arg));
}

void cmdSave(Context& ctx, std::string_view arg) {
  if (arg.empty()) {
    save(ctx, false);
    return;
  }
  saveTo(ctx, arg);
}

void cmdSaveAs(Context& ctx, std::string_view arg) {
  if (arg.empty()) {
    save(ctx, true);
    return;
  }
  saveTo(ctx, arg);
}

void cmdHtmlExport(Context& ctx, std::string_view arg) {
  if (arg.empty()) {
    promptExport(ctx);
    return;
  }
  std::string p = expandPath(arg);
  if (!p.empty()) exportTo(ctx, p);
}

void cmdGoto(Context& ctx, std::string_view arg) {
  if (arg.empty()) {
    promptGotoLine(ctx);
    return;
  }
  goToLine(ctx, arg);
}

// An unknown name reports the available themes and then opens the picker anyway. An empty argument
// opens the picker with no message.
void cmdTheme(Context& ctx, std::string_view arg) {
  const std::string name = foldCase(arg);
  if (IsTheme(name)) {
    ctx.SetTheme(ThemeByName(name));
    ctx.Notifyf(msgOK, "Theme: {}", name);
    return;
  }
  if (!name.empty()) {
    ctx.Notifyf(msgAlert, "Unknown theme {:?}. Available: {}", name, fmt::join(SortedThemeNames(), ", "));
  }
  showThemePicker(ctx);
}

void cmdWrap(Context& ctx, std::string_view arg) {
  bool& on = ctx.Docs().Opts().Wrap;
  on = parseToggle(arg, on);
  // Re-scrolls the view after wrapping changes the layout, so the cursor stays in view;
  // cmdTabWidth does the same after the tab width changes.
  ctx.Docs().view().EnsureVisible();
  ctx.Notifyf(msgInfo, "Word wrap {}", onOff(on));
}

void cmdNumbers(Context& ctx, std::string_view arg) {
  bool& on = ctx.Docs().Opts().LineNumbers;
  on = parseToggle(arg, on);
  ctx.Notifyf(msgInfo, "Line numbers {}", onOff(on));
}

void cmdWhitespace(Context& ctx, std::string_view arg) {
  bool& on = ctx.Docs().Opts().ShowWhitespace;
  on = parseToggle(arg, on);
  ctx.Notifyf(msgInfo, "Whitespace markers {}", onOff(on));
}

void cmdTabWidth(Context& ctx, std::string_view arg) {
  auto n = parseWhole(arg);
  // Non-numbers and anything outside 1–16 are rejected without touching the option, so "/tabwidth
  // 0" leaves the width as it was.
  if (!n || *n < 1 || *n > 16) {
    ctx.Notify(msgAlert, "Give a tab width between 1 and 16");
    return;
  }
  ctx.Docs().Opts().TabWidth = static_cast<int>(*n);
  ctx.Docs().view().EnsureVisible();
  ctx.Notifyf(msgInfo, "Tab width {}", *n);
}

void cmdSpaces(Context& ctx, std::string_view arg) {
  editor::Options& o = ctx.Docs().Opts();
  o.UseSpaces = parseToggle(arg, o.UseSpaces);
  if (o.UseSpaces) {
    ctx.Notifyf(msgInfo, "Indenting with {} spaces", o.EffectiveTabWidth());
  } else {
    ctx.Notify(msgInfo, "Indenting with tabs");
  }
}

void cmdReadOnly(Context& ctx, std::string_view arg) {
  buffer::Buffer& b = ctx.Docs().buf();
  // The switch applies only to the current document's buffer.
  b.SetReadOnly(parseToggle(arg, b.ReadOnly()));
  ctx.Notifyf(msgInfo, "Read-only {}", onOff(b.ReadOnly()));
}

}  // namespace kiv::ui
