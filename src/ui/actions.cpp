#include "ui/actions.h"

#include <array>
#include <unordered_map>

#include "ui/context.h"
#include "ui/documents.h"
#include "ui/files.h"
#include "ui/format.h"
#include "ui/keymap.h"
#include "ui/layer.h"
#include "ui/themepicker.h"
#include "ui/workspace.h"

namespace kiv::ui {

namespace {

const char* onOff(bool on) { return on ? "on" : "off"; }

editor::View& view(Context& ctx) { return ctx.Docs().view(); }

// An edit that a read-only document refuses, saying so first.
template <class Op>
void guarded(Context& ctx, Op op) {
  if (readOnlyGuard(ctx)) return;
  op(view(ctx));
  afterEdit(ctx);
}

// Unguarded on purpose: on a read-only document these do nothing and say
// nothing (the view refuses them itself).
template <class Op>
void quiet(Context& ctx, Op op) {
  op(view(ctx));
  afterEdit(ctx);
}

void heading(Context& ctx, int dir) {
  editor::View& v = view(ctx);
  if (!v.MoveHeading(dir)) ctx.Notify(msgInfo, dir > 0 ? "No further headings" : "No earlier headings");
  v.EnsureVisible();
}

void escape(Context& ctx) {
  if (Layer* top = ctx.Top()) {
    ctx.Pop(top);
    return;
  }
  editor::View& v = view(ctx);
  if (v.HasSelection()) {
    v.ClearSelection();
    return;
  }
  ctx.Notifyf(msgInfo, "Press {} to quit, {} for help", ActionKey(ActQuit), ActionKey(ActHelp));
}

using Args = std::string_view;

// A row spans three parts, one per line: the command bar's fields, then the
// label, menu, category and keys, then the handler. Keeping them on separate
// lines lets changes to one part never collide with changes to another.
const std::vector<ActionRow>& table() {
  static const std::vector<ActionRow> rows = {
      {ActNew, "", {}, "", "",
       "New document", "File", "File", {"ctrl+n"},
       [](Context& ctx, Args) { newDocument(ctx); }},
      {ActOpen, "", {}, "", "",
       "Open file", "File", "File", {"ctrl+o"},
       nullptr},
      {ActSave, "", {}, "", "",
       "Save", "File", "File", {"ctrl+s"},
       [](Context& ctx, Args) { save(ctx, false); }},
      {ActSaveAs, "", {}, "", "",
       "Save as", "File", "File", {"f12", "alt+s"},
       [](Context& ctx, Args) { save(ctx, true); }},
      {ActReload, "", {}, "", "",
       "Reload from disk", "File", "File", {"ctrl+r"},
       [](Context& ctx, Args) { reload(ctx); }},
      {ActClose, "", {}, "", "",
       "Close document", "File", "File", {"ctrl+w"},
       [](Context& ctx, Args) { closeTab(ctx); }},
      {ActQuit, "", {}, "", "",
       "Quit", "File", "File", {"ctrl+q"},
       [](Context& ctx, Args) { tryQuit(ctx); }},
      {ActBrowse, "", {}, "", "",
       "Preview in web browser", "File", "File", {"alt+b"},
       [](Context& ctx, Args) { browse(ctx); }},
      {ActExport, "", {}, "", "",
       "Export to HTML", "File", "File", {"alt+e"},
       nullptr},
      {ActUndo, "", {}, "", "",
       "Undo", "Edit", "Edit", {"ctrl+z"},
       [](Context& ctx, Args) {
         if (!view(ctx).Undo()) ctx.Notify(msgInfo, "Nothing to undo");
         afterEdit(ctx);
       }},
      {ActRedo, "", {}, "", "",
       "Redo", "Edit", "Edit", {"ctrl+y"},
       [](Context& ctx, Args) {
         if (!view(ctx).Redo()) ctx.Notify(msgInfo, "Nothing to redo");
         afterEdit(ctx);
       }},
      {ActCut, "", {}, "", "",
       "Cut (whole line when nothing is selected)", "Edit", "Edit", {"ctrl+x"},
       [](Context& ctx, Args) { guarded(ctx, [](editor::View& v) { v.Cut(); }); }},
      {ActCopy, "", {}, "", "",
       "Copy (whole line when nothing is selected)", "Edit", "Edit", {"ctrl+c"},
       [](Context& ctx, Args) {
         view(ctx).Copy();
         ctx.Notify(msgInfo, "Copied");
       }},
      {ActPaste, "", {}, "", "",
       "Paste", "Edit", "Edit", {"ctrl+v"},
       [](Context& ctx, Args) {
         guarded(ctx, [&ctx](editor::View& v) {
           if (!v.Paste()) ctx.Notify(msgInfo, "The clipboard is empty");
         });
       }},
      {ActSelectAll, "", {}, "", "",
       "Select all", "Edit", "Edit", {"ctrl+a"},
       [](Context& ctx, Args) { view(ctx).SelectAll(); }},
      {ActSelectLine, "", {}, "", "",
       "Select line", "Edit", "Edit", {"alt+a"},
       [](Context& ctx, Args) { view(ctx).SelectLine(); }},
      {ActDeleteLine, "", {}, "", "",
       "Delete line", "Edit", "Edit", {"alt+d"},
       [](Context& ctx, Args) { guarded(ctx, [](editor::View& v) { v.DeleteLine(); }); }},
      {ActDuplicateLine, "", {}, "", "",
       "Duplicate line or selection", "Edit", "Edit", {"ctrl+d"},
       [](Context& ctx, Args) { guarded(ctx, [](editor::View& v) { v.DuplicateLine(); }); }},
      {ActMoveLineUp, "", {}, "", "",
       "Move line up", "Edit", "Edit", {"alt+up"},
       [](Context& ctx, Args) { guarded(ctx, [](editor::View& v) { v.MoveLines(-1); }); }},
      {ActMoveLineDown, "", {}, "", "",
       "Move line down", "Edit", "Edit", {"alt+down"},
       [](Context& ctx, Args) { guarded(ctx, [](editor::View& v) { v.MoveLines(1); }); }},
      {ActIndent, "", {}, "", "",
       "Indent, or nest a list item", "Edit", "Edit", {"tab"},
       [](Context& ctx, Args) { guarded(ctx, [](editor::View& v) { v.Tab(); }); }},
      {ActOutdent, "", {}, "", "",
       "Outdent", "Edit", "Edit", {"shift+tab"},
       [](Context& ctx, Args) { guarded(ctx, [](editor::View& v) { v.Outdent(); }); }},
      {ActDeleteWordLeft, "", {}, "", "",
       "Delete word left", "", "Edit", {"ctrl+backspace", "alt+backspace"},
       [](Context& ctx, Args) { quiet(ctx, [](editor::View& v) { v.DeleteWordLeft(); }); }},
      {ActDeleteWordRight, "", {}, "", "",
       "Delete word right", "", "Edit", {"ctrl+delete", "alt+delete"},
       [](Context& ctx, Args) { quiet(ctx, [](editor::View& v) { v.DeleteWordRight(); }); }},
      {ActDeleteToLineEnd, "", {}, "", "",
       "Delete to end of line", "", "Edit", {"ctrl+k"},
       [](Context& ctx, Args) { quiet(ctx, [](editor::View& v) { v.DeleteToLineEnd(); }); }},
      {ActDeleteToLineStart, "", {}, "", "",
       "Delete to start of line", "", "Edit", {"ctrl+u"},
       [](Context& ctx, Args) { quiet(ctx, [](editor::View& v) { v.DeleteToLineStart(); }); }},
      {ActHardBreak, "", {}, "", "",
       "Hard line break (two trailing spaces)", "Insert", "Edit", {"shift+enter"},
       [](Context& ctx, Args) { guarded(ctx, [](editor::View& v) { v.InsertHardBreak(); }); }},
      {ActBold, "", {}, "", "",
       "Bold", "Format", "Markdown", {"ctrl+b"},
       viewEdit<&editor::View::ToggleBold>},
      {ActItalic, "", {}, "", "",
       "Italic", "Format", "Markdown", {"alt+i"},
       viewEdit<&editor::View::ToggleItalic>},
      {ActStrikethrough, "", {}, "", "",
       "Strikethrough", "Format", "Markdown", {"alt+x"},
       viewEdit<&editor::View::ToggleStrikethrough>},
      {ActHighlight, "", {}, "", "",
       "Highlight (==text==)", "Format", "Markdown", {"alt+h"},
       viewEdit<&editor::View::ToggleHighlight>},
      {ActCodeSpan, "", {}, "", "",
       "Inline code", "Format", "Markdown", {"ctrl+e"},
       viewEdit<&editor::View::ToggleCodeSpan>},
      {ActMath, "", {}, "", "",
       "Inline math ($x$)", "Format", "Markdown", {"alt+m"},
       viewEdit<&editor::View::ToggleMath>},
      {ActComment, "", {}, "", "",
       "Comment (%%hidden%%)", "Format", "Markdown", {"alt+/"},
       viewEdit<&editor::View::ToggleComment>},
      {ActHeading1, "", {}, "", "",
       "Heading 1", "Format", "Markdown", {"alt+1"},
       setHeadingLevel<1>},
      {ActHeading2, "", {}, "", "",
       "Heading 2", "Format", "Markdown", {"alt+2"},
       setHeadingLevel<2>},
      {ActHeading3, "", {}, "", "",
       "Heading 3", "Format", "Markdown", {"alt+3"},
       setHeadingLevel<3>},
      {ActHeading4, "", {}, "", "",
       "Heading 4", "", "Markdown", {"alt+4"},
       setHeadingLevel<4>},
      {ActHeading5, "", {}, "", "",
       "Heading 5", "", "Markdown", {"alt+5"},
       setHeadingLevel<5>},
      {ActHeading6, "", {}, "", "",
       "Heading 6", "", "Markdown", {"alt+6"},
       setHeadingLevel<6>},
      {ActRemoveHeading, "", {}, "", "",
       "Remove heading", "Format", "Markdown", {"alt+0"},
       viewEdit<&editor::View::RemoveHeading>},
      {ActCycleHeading, "", {}, "", "",
       "Cycle heading level", "Format", "Markdown", {"alt+`"},
       viewEdit<&editor::View::CycleHeading>},
      {ActSetHeading, "", {}, "", "",
       "Set the heading level", "", "Markdown", {},
       cmdHeading},
      {ActBulletList, "", {}, "", "",
       "Bullet list", "Format", "Markdown", {"alt+u"},
       viewEdit<&editor::View::ToggleBulletList>},
      {ActNumberedList, "", {}, "", "",
       "Numbered list", "Format", "Markdown", {"alt+l"},
       viewEdit<&editor::View::ToggleNumberedList>},
      {ActTaskList, "", {}, "", "",
       "Task list", "Format", "Markdown", {"alt+t"},
       viewEdit<&editor::View::ToggleTaskList>},
      {ActToggleTask, "", {}, "", "",
       "Toggle task checkbox", "Format", "Markdown", {"alt+c"},
       viewEdit<&editor::View::ToggleTaskDone>},
      {ActQuote, "", {}, "", "",
       "Block quote", "Format", "Markdown", {"alt+q"},
       viewEdit<&editor::View::ToggleQuote>},
      {ActCodeBlock, "", {}, "", "",
       "Fenced code block", "Insert", "Markdown", {"alt+k"},
       cmdCodeBlock},
      {ActLink, "", {}, "", "",
       "Insert link", "Insert", "Markdown", {"ctrl+l"},
       cmdLink},
      {ActWikiLink, "", {}, "", "",
       "Insert wikilink ([[note]])", "Insert", "Markdown", {"alt+w"},
       cmdWikiLink},
      {ActImage, "", {}, "", "",
       "Insert image", "Insert", "Markdown", {"alt+g"},
       cmdImage},
      {ActTable, "", {}, "", "",
       "Insert table", "Insert", "Markdown", {"ctrl+t"},
       cmdTable},
      {ActRule, "", {}, "", "",
       "Insert horizontal rule", "Insert", "Markdown", {"alt+r"},
       viewEdit<&editor::View::InsertHorizontalRule>},
      {ActCallout, "", {}, "", "",
       "Insert callout", "Insert", "Markdown", {"alt+n"},
       cmdCallout},
      {ActFootnote, "", {}, "", "",
       "Insert footnote", "Insert", "Markdown", {"alt+f"},
       viewEdit<&editor::View::InsertFootnote>},
      {ActFormatTable, "", {}, "", "",
       "Reformat table under cursor", "Insert", "Markdown", {"alt+p"},
       formatTable},
      {ActRenumber, "", {}, "", "",
       "Renumber every ordered list", "Insert", "Markdown", {},
       renumberLists},
      {ActFind, "", {}, "", "",
       "Find", "Go", "Navigation", {"ctrl+f"},
       nullptr},
      {ActFindNext, "", {}, "", "",
       "Find next", "Go", "Navigation", {"f3"},
       nullptr},
      {ActFindPrev, "", {}, "", "",
       "Find previous", "Go", "Navigation", {"shift+f3"},
       nullptr},
      {ActReplace, "", {}, "", "",
       "Find and replace", "Go", "Navigation", {"ctrl+h"},
       nullptr},
      {ActGotoLine, "", {}, "", "",
       "Go to line", "Go", "Navigation", {"ctrl+g"},
       nullptr},
      {ActOutline, "", {}, "", "",
       "Document outline", "Go", "Navigation", {"alt+o"},
       nullptr},
      {ActNextHeading, "", {}, "", "",
       "Next heading", "Go", "Navigation", {"alt+]"},
       [](Context& ctx, Args) { heading(ctx, 1); }},
      {ActPrevHeading, "", {}, "", "",
       "Previous heading", "Go", "Navigation", {"alt+["},
       [](Context& ctx, Args) { heading(ctx, -1); }},
      {ActNextTab, "", {}, "", "",
       "Next document", "Go", "Navigation", {"ctrl+pgdn", "f8"},
       [](Context& ctx, Args) { ctx.Docs().Switch(ctx.Docs().Current() + 1); }},
      {ActPrevTab, "", {}, "", "",
       "Previous document", "Go", "Navigation", {"ctrl+pgup"},
       [](Context& ctx, Args) { ctx.Docs().Switch(ctx.Docs().Current() - 1); }},
      {ActCenterLine, "", {}, "", "",
       "Centre the cursor line", "Go", "Navigation", {"alt+z"},
       [](Context& ctx, Args) { view(ctx).CenterCursor(); }},
      {ActTogglePreview, "", {}, "", "",
       "Toggle preview pane", "View", "View", {"f4"},
       nullptr},
      {ActToggleWrap, "", {}, "", "",
       "Toggle word wrap", "View", "View", {"alt+\\"},
       [](Context& ctx, Args) {
         bool& on = ctx.Docs().Opts().Wrap;
         on = !on;
         view(ctx).EnsureVisible();
         ctx.Notifyf(msgInfo, "Word wrap {}", onOff(on));
       }},
      {ActToggleNumbers, "", {}, "", "",
       "Toggle line numbers", "View", "View", {"alt+#"},
       [](Context& ctx, Args) {
         bool& on = ctx.Docs().Opts().LineNumbers;
         on = !on;
         ctx.Notifyf(msgInfo, "Line numbers {}", onOff(on));
       }},
      {ActToggleWhitespace, "", {}, "", "",
       "Toggle whitespace markers", "View", "View", {"alt+."},
       [](Context& ctx, Args) {
         bool& on = ctx.Docs().Opts().ShowWhitespace;
         on = !on;
         ctx.Notifyf(msgInfo, "Whitespace markers {}", onOff(on));
       }},
      {ActToggleMenu, "", {}, "", "",
       "Toggle menu bar", "View", "View", {"f9"},
       [](Context& ctx, Args) { ctx.Shown().Menu = !ctx.Shown().Menu; }},
      {ActZen, "", {}, "", "",
       "Zen mode (hide all chrome)", "View", "View", {"f11"},
       [](Context& ctx, Args) {
         Chrome& c = ctx.Shown();
         c.Zen = !c.Zen;
         c.Menu = !c.Zen && !ctx.Cfg().NoMenu;
         c.Status = !c.Zen;
         c.Tabs = !c.Zen;
         ctx.Notifyf(msgInfo, "Zen mode {}", onOff(c.Zen));
       }},
      {ActTypewriter, "", {}, "", "",
       "Typewriter mode", "View", "View", {"alt+y"},
       [](Context& ctx, Args) {
         bool& on = ctx.Docs().Opts().TypewriterMode;
         on = !on;
         view(ctx).EnsureVisible();
         ctx.Notifyf(msgInfo, "Typewriter mode {}", onOff(on));
       }},
      {ActCycleTheme, "", {}, "", "",
       "Cycle colour theme", "View", "View", {"f6"},
       [](Context& ctx, Args) {
         ctx.SetTheme(NextTheme(ctx.CurrentTheme().Name));
         ctx.Notifyf(msgInfo, "Theme: {}", ctx.CurrentTheme().Name);
       }},
      {ActPickTheme, "", {}, "", "",
       "Choose a colour theme", "View", "View", {"shift+f6"},
       [](Context& ctx, Args) { showThemePicker(ctx); }},
      {ActRedraw, "", {}, "", "",
       "Redraw the screen", "View", "View", {"f5"},
       [](Context& ctx, Args) {
         ctx.Repaint();
         ctx.Docs().tab().HL->Invalidate(0);
       }},
      {ActGraph, "", {}, "", "",
       "Graph view of the whole vault", "View", "View", {"f7"},
       nullptr},
      {ActLocalGraph, "", {}, "", "",
       "Local graph around this note", "View", "View", {"shift+f7"},
       nullptr},
      {ActBacklinks, "", {}, "", "",
       "Notes that link here (backlinks)", "", "Vault", {"alt+j"},
       nullptr},
      {ActReindex, "", {}, "", "",
       "Rescan the vault", "", "Vault", {"alt+v"},
       nullptr},
      {ActCommandBar, "", {}, "", "",
       "Command bar (slash commands)", "Help", "Application", {"ctrl+p"},
       nullptr},
      {ActHelp, "", {}, "", "",
       "Help", "Help", "Application", {"f1"},
       nullptr},
      {ActKeys, "", {}, "", "",
       "Keyboard reference", "Help", "Application", {"f2"},
       nullptr},
      {ActMenu, "", {}, "", "",
       "Open the menu bar", "", "Application", {"f10"},
       nullptr},
      {ActStats, "", {}, "", "",
       "Document statistics", "Help", "Application", {"alt+;"},
       nullptr},
      {ActAbout, "", {}, "", "",
       "About kiv", "Help", "Application", {},
       nullptr},
      {ActEscape, "", {}, "", "",
       "Close a dialog, menu or search", "", "Application", {"esc"},
       [](Context& ctx, Args) { escape(ctx); }},
  };
  return rows;
}

// The lookups, built once from the table in table order.
struct maps {
  std::unordered_map<std::string, Action> byKey;
  std::array<const ActionRow*, kActionCount> rowOf{};
  std::array<std::string, kActionCount> keyOf;
};

const maps& lookups() {
  static const maps m = [] {
    maps out;
    for (const ActionRow& r : table()) {
      for (const std::string& k : r.Keys) out.byKey.emplace(k, r.Action);
      if (!r.Keys.empty()) out.keyOf[r.Action] = DisplayKey(r.Keys.front());
      out.rowOf[r.Action] = &r;
    }
    return out;
  }();
  return m;
}

}  // namespace

std::span<const ActionRow> Actions() { return table(); }

const ActionRow* FindAction(Action a) { return a > ActNone && a < kActionCount ? lookups().rowOf[a] : nullptr; }

Action ActionForKey(std::string_view key) {
  const auto& m = lookups().byKey;
  auto it = m.find(std::string(key));
  return it == m.end() ? ActNone : it->second;
}

const std::string& ActionKey(Action a) {
  static const std::string none;
  return a > ActNone && a < kActionCount ? lookups().keyOf[a] : none;
}

const std::string& ActionLabel(Action a) {
  static const std::string none;
  const ActionRow* r = FindAction(a);
  return r ? r->Label : none;
}

std::string DisplayKeys(const ActionRow& row) {
  std::string out;
  for (const std::string& k : row.Keys) {
    if (!out.empty()) out += ", ";
    out += DisplayKey(k);
  }
  return out;
}

}  // namespace kiv::ui
