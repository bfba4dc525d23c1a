/*
 * Defines every editor action in one static table and builds the lookups that keyboard, menu, help
 * and command-bar code use. Each row holds the action's identifier, its command name with aliases,
 * an argument hint and a description, then a label, menu, category and default keys, then the
 * handler that receives the context and the argument text. A key press becomes an Action through
 * ActionForKey, and FindAction returns the row whose handler is run. The lookups are built once,
 * on first use, from the rows in table order and keep pointers into that static table. Many edit
 * handlers run their view operation through guarded or quiet, which both call afterEdit
 * afterwards.
 */
#include "ui/actions.h"

#include <array>
#include <unordered_map>

#include "ui/backlinks.h"
#include "ui/commandbar.h"
#include "ui/commands.h"
#include "ui/context.h"
#include "ui/documents.h"
#include "ui/files.h"
#include "ui/findbar.h"
#include "ui/format.h"
#include "ui/graphview.h"
#include "ui/helpscreens.h"
#include "ui/keymap.h"
#include "ui/layer.h"
#include "ui/menu.h"
#include "ui/preview.h"
#include "ui/outline.h"
#include "ui/stats.h"
#include "ui/themepicker.h"
#include "ui/vaultcmd.h"
#include "ui/vaultindex.h"
#include "ui/workspace.h"

namespace kiv::ui {

namespace {

// Returns string literals for the "on"/"off" wording in toggle notices.
const char* onOff(bool on) { return on ? "on" : "off"; }

// Every handler in this file acts on the view that Docs() returns, so switching documents changes
// which view they touch.
editor::View& view(Context& ctx) { return ctx.Docs().view(); }

// An edit that a read-only document refuses, saying so first.
template <class Op>
void guarded(Context& ctx, Op op) {
  // When readOnlyGuard reports a refusal, neither the operation nor afterEdit runs.
  if (readOnlyGuard(ctx)) return;
  op(view(ctx));
  // afterEdit runs after every allowed operation, even one that changed nothing.
  afterEdit(ctx);
}

// Unguarded on purpose: on a read-only document these do nothing and say
// nothing (the view refuses them itself).
template <class Op>
void quiet(Context& ctx, Op op) {
  // No read-only check: the operation is always attempted and afterEdit always follows.
  op(view(ctx));
  afterEdit(ctx);
}

// Moves the cursor to the next heading (dir > 0) or the previous one, and reports when there is
// none in that direction.
void heading(Context& ctx, int dir) {
  editor::View& v = view(ctx);
  if (!v.MoveHeading(dir)) ctx.Notify(msgInfo, dir > 0 ? "No further headings" : "No earlier headings");
  // Called whether or not the move happened, so the cursor stays on screen either way.
  v.EnsureVisible();
}

// Each press does one step only: it closes the top layer if there is one, otherwise it clears a
// selection, otherwise it shows the quit/help hint.
void escape(Context& ctx) {
  if (Layer* top = ctx.Top()) {
    top->Close(ctx);
    return;
  }
  editor::View& v = view(ctx);
  if (v.HasSelection()) {
    v.ClearSelection();
    return;
  }
  // The key names come from ActionKey, so the hint follows the first key each row lists, and it is
  // empty for an action with no key.
  ctx.Notifyf(msgInfo, "Press {} to quit, {} for help", ActionKey(ActQuit), ActionKey(ActHelp));
}

using Args = std::string_view;

// A row spans three parts, one per line: the command bar's fields, then the
// label, menu, category and keys, then the handler; a blank line ends it.
// Keeping the parts apart lets changes to one never collide with changes to
// another, in the same row or the next.
const std::vector<ActionRow>& table() {
  // A function-local static, built on the first call and kept for the whole run. That is why
  // lookups() can store pointers to its rows and Actions() can return a span over it. Row order
  // matters: it is the order lookups() walks, and the first row to list a key keeps that key.
  static const std::vector<ActionRow> rows = {
      {ActNew, "new", {"n"}, "", "Start a new document",
       "New document", "File", "File", {"ctrl+n"},
       [](Context& ctx, Args) { newDocument(ctx); }},

      {ActOpen, "open", {"e", "edit"}, "[path]", "Open a file",
       "Open file", "File", "File", {"ctrl+o"},
       [](Context& ctx, Args a) { cmdOpen(ctx, a); }},

      {ActSave, "save", {"w"}, "[path]", "Save the document",
       "Save", "File", "File", {"ctrl+s"},
       [](Context& ctx, Args a) { cmdSave(ctx, a); }},

      {ActSaveAs, "saveas", {"wa"}, "[path]", "Save under a new name",
       "Save as", "File", "File", {"f12", "alt+s"},
       [](Context& ctx, Args a) { cmdSaveAs(ctx, a); }},

      {ActReload, "reload", {"revert"}, "", "Reload from disk",
       "Reload from disk", "File", "File", {"ctrl+r"},
       [](Context& ctx, Args) { reload(ctx); }},

      {ActClose, "close", {"bd"}, "", "Close this document",
       "Close document", "File", "File", {"ctrl+w"},
       [](Context& ctx, Args) { closeTab(ctx); }},

      {ActQuit, "quit", {"q", "exit"}, "", "Leave the editor",
       "Quit", "File", "File", {"ctrl+q"},
       [](Context& ctx, Args) { tryQuit(ctx); }},

      {ActBrowse, "browse", {"b", "preview", "open-browser"}, "", "Render the document and open it in your web browser",
       "Preview in web browser", "File", "File", {"alt+b"},
       [](Context& ctx, Args) { browse(ctx); }},

      {ActExport, "export", {}, "[path]", "Write the rendered HTML to a file",
       "Export to HTML", "File", "File", {"alt+e"},
       [](Context& ctx, Args a) { cmdHtmlExport(ctx, a); }},

      {ActUndo, "", {}, "", "",
       "Undo", "Edit", "Edit", {"ctrl+z"},
       [](Context& ctx, Args) {
         // Undo returning false means there was nothing to undo; afterEdit runs either way.
         if (!view(ctx).Undo()) ctx.Notify(msgInfo, "Nothing to undo");
         afterEdit(ctx);
       }},

      {ActRedo, "", {}, "", "",
       "Redo", "Edit", "Edit", {"ctrl+y"},
       [](Context& ctx, Args) {
         // Same pattern as undo: the notice only when Redo returns false, and afterEdit always.
         if (!view(ctx).Redo()) ctx.Notify(msgInfo, "Nothing to redo");
         afterEdit(ctx);
       }},

      {ActCut, "", {}, "", "",
       "Cut (whole line when nothing is selected)", "Edit", "Edit", {"ctrl+x"},
       [](Context& ctx, Args) { guarded(ctx, [](editor::View& v) { v.Cut(); }); }},

      {ActCopy, "", {}, "", "",
       "Copy (whole line when nothing is selected)", "Edit", "Edit", {"ctrl+c"},
       [](Context& ctx, Args) {
         // Copy is not guarded, so it works on a read-only document. Its result is not checked,
         // and the "Copied" notice always appears.
         view(ctx).Copy();
         ctx.Notify(msgInfo, "Copied");
       }},

      {ActPaste, "", {}, "", "",
       "Paste", "Edit", "Edit", {"ctrl+v"},
       [](Context& ctx, Args) {
         // The inner lambda captures ctx by reference so it can notify when Paste returns false.
         // The read-only refusal comes first, from guarded.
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

      {ActBold, "bold", {}, "", "Toggle bold",
       "Bold", "Format", "Markdown", {"ctrl+b"},
       viewEdit<&editor::View::ToggleBold>},

      {ActItalic, "italic", {}, "", "Toggle italic",
       "Italic", "Format", "Markdown", {"alt+i"},
       viewEdit<&editor::View::ToggleItalic>},

      {ActStrikethrough, "strike", {}, "", "Toggle strikethrough",
       "Strikethrough", "Format", "Markdown", {"alt+x"},
       viewEdit<&editor::View::ToggleStrikethrough>},

      {ActHighlight, "highlight", {"mark"}, "", "Toggle highlight",
       "Highlight (==text==)", "Format", "Markdown", {"alt+h"},
       viewEdit<&editor::View::ToggleHighlight>},

      {ActCodeSpan, "code", {}, "", "Toggle inline code",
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

      {ActSetHeading, "heading", {}, "[1-6]", "Set the heading level",
       "Set the heading level", "", "Markdown", {},
       cmdHeading},

      {ActBulletList, "list", {}, "", "Toggle a bullet list",
       "Bullet list", "Format", "Markdown", {"alt+u"},
       viewEdit<&editor::View::ToggleBulletList>},

      {ActNumberedList, "numbered", {"ol"}, "", "Toggle a numbered list",
       "Numbered list", "Format", "Markdown", {"alt+l"},
       viewEdit<&editor::View::ToggleNumberedList>},

      {ActTaskList, "task", {"todo"}, "", "Toggle a task list",
       "Task list", "Format", "Markdown", {"alt+t"},
       viewEdit<&editor::View::ToggleTaskList>},

      {ActToggleTask, "check", {}, "", "Toggle the checkbox on this line",
       "Toggle task checkbox", "Format", "Markdown", {"alt+c"},
       viewEdit<&editor::View::ToggleTaskDone>},

      {ActQuote, "quote", {}, "", "Toggle block quote",
       "Block quote", "Format", "Markdown", {"alt+q"},
       viewEdit<&editor::View::ToggleQuote>},

      {ActCodeBlock, "codeblock", {}, "[language]", "Insert a fenced code block",
       "Fenced code block", "Insert", "Markdown", {"alt+k"},
       cmdCodeBlock},

      {ActLink, "link", {}, "[url]", "Insert a link",
       "Insert link", "Insert", "Markdown", {"ctrl+l"},
       cmdLink},

      {ActWikiLink, "wikilink", {"wiki"}, "[note]", "Insert an Obsidian wikilink",
       "Insert wikilink ([[note]])", "Insert", "Markdown", {"alt+w"},
       cmdWikiLink},

      {ActImage, "image", {}, "[path]", "Insert an image",
       "Insert image", "Insert", "Markdown", {"alt+g"},
       cmdImage},

      {ActTable, "table", {}, "[cols] [rows]", "Insert a table",
       "Insert table", "Insert", "Markdown", {"ctrl+t"},
       cmdTable},

      {ActRule, "rule", {"hr"}, "", "Insert a horizontal rule",
       "Insert horizontal rule", "Insert", "Markdown", {"alt+r"},
       viewEdit<&editor::View::InsertHorizontalRule>},

      {ActCallout, "callout", {}, "[type]", "Insert an Obsidian callout",
       "Insert callout", "Insert", "Markdown", {"alt+n"},
       cmdCallout},

      {ActFootnote, "footnote", {}, "", "Insert a footnote",
       "Insert footnote", "Insert", "Markdown", {"alt+f"},
       viewEdit<&editor::View::InsertFootnote>},

      {ActFormatTable, "formattable", {"ft"}, "", "Align the table under the cursor",
       "Reformat table under cursor", "Insert", "Markdown", {"alt+p"},
       formatTable},

      {ActRenumber, "renumber", {}, "", "Renumber every ordered list",
       "Renumber every ordered list", "Insert", "Markdown", {},
       renumberLists},

      {ActFind, "find", {"search", "/"}, "[text]", "Search the document",
       "Find", "Go", "Navigation", {"ctrl+f"},
       [](Context& ctx, Args a) { cmdFind(ctx, a); }},

      {ActFindNext, "", {}, "", "",
       "Find next", "Go", "Navigation", {"f3"},
       [](Context& ctx, Args) { findStep(ctx, 1); }},

      {ActFindPrev, "", {}, "", "",
       "Find previous", "Go", "Navigation", {"shift+f3"},
       [](Context& ctx, Args) { findStep(ctx, -1); }},

      {ActReplace, "replace", {"s"}, "[find] [with]", "Find and replace",
       "Find and replace", "Go", "Navigation", {"ctrl+h"},
       [](Context& ctx, Args a) { cmdReplace(ctx, a); }},

      {ActGotoLine, "goto", {"g", "line"}, "[line]", "Jump to a line number",
       "Go to line", "Go", "Navigation", {"ctrl+g"},
       [](Context& ctx, Args a) { cmdGoto(ctx, a); }},

      {ActOutline, "outline", {"toc", "headings"}, "", "Jump to a heading",
       "Document outline", "Go", "Navigation", {"alt+o"},
       [](Context& ctx, Args) { showOutline(ctx); }},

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

      {ActTogglePreview, "split", {"pane"}, "", "Toggle the preview pane",
       "Toggle preview pane", "View", "View", {"f4"},
       [](Context& ctx, Args) { togglePreview(ctx); }},

      {ActToggleWrap, "wrap", {}, "[on|off]", "Word wrap",
       "Toggle word wrap", "View", "View", {"alt+\\"},
       [](Context& ctx, Args a) { cmdWrap(ctx, a); }},

      {ActToggleNumbers, "numbers", {}, "[on|off]", "Line numbers",
       "Toggle line numbers", "View", "View", {"alt+#"},
       [](Context& ctx, Args a) { cmdNumbers(ctx, a); }},

      {ActToggleWhitespace, "whitespace", {}, "[on|off]", "Whitespace markers",
       "Toggle whitespace markers", "View", "View", {"alt+."},
       [](Context& ctx, Args a) { cmdWhitespace(ctx, a); }},

      {ActToggleMenu, "", {}, "", "",
       "Toggle menu bar", "View", "View", {"f9"},
       [](Context& ctx, Args) { ctx.Shown().Menu = !ctx.Shown().Menu; }},

      {ActTabWidth, "tabwidth", {}, "[n]", "Set the tab width",
       "Set the tab width", "", "View", {},
       [](Context& ctx, Args a) { cmdTabWidth(ctx, a); }},

      {ActSpaces, "spaces", {}, "[on|off]", "Indent with spaces rather than tabs",
       "Indent with spaces or tabs", "", "View", {},
       [](Context& ctx, Args a) { cmdSpaces(ctx, a); }},

      {ActReadOnly, "readonly", {}, "[on|off]", "Protect the document from edits",
       "Read-only", "", "View", {},
       [](Context& ctx, Args a) { cmdReadOnly(ctx, a); }},

      {ActZen, "zen", {}, "", "Toggle zen mode",
       "Zen mode (hide all chrome)", "View", "View", {"f11"},
       [](Context& ctx, Args) {
         // The other chrome follows the new Zen flag. Entering zen hides the menu, status line and
         // tabs. Leaving zen shows the status line and tabs again, and shows the menu only when
         // the configuration's NoMenu is false. With NoMenu set, leaving zen keeps the menu
         // hidden.
         Chrome& c = ctx.Shown();
         c.Zen = !c.Zen;
         c.Menu = !c.Zen && !ctx.Cfg().NoMenu;
         c.Status = !c.Zen;
         c.Tabs = !c.Zen;
         // The notice reads c.Zen after the flip, so it names the new state.
         ctx.Notifyf(msgInfo, "Zen mode {}", onOff(c.Zen));
       }},

      {ActTypewriter, "typewriter", {}, "", "Toggle typewriter mode",
       "Typewriter mode", "View", "View", {"alt+y"},
       [](Context& ctx, Args) {
         // A reference into the document options, so the toggle changes the stored setting itself
         // rather than a copy.
         bool& on = ctx.Docs().Opts().TypewriterMode;
         on = !on;
         // Re-scrolls right away so the view reflects the new mode without waiting for a cursor
         // move.
         view(ctx).EnsureVisible();
         ctx.Notifyf(msgInfo, "Typewriter mode {}", onOff(on));
       }},

      {ActCycleTheme, "", {}, "", "",
       "Cycle colour theme", "View", "View", {"f6"},
       [](Context& ctx, Args) {
         // The next theme is chosen from the current theme's name. The notice reads CurrentTheme()
         // after SetTheme, so it shows the new name.
         ctx.SetTheme(NextTheme(ctx.CurrentTheme().Name));
         ctx.Notifyf(msgInfo, "Theme: {}", ctx.CurrentTheme().Name);
       }},

      {ActPickTheme, "theme", {}, "[name]", "Choose the colour theme",
       "Choose a colour theme", "View", "View", {"shift+f6"},
       [](Context& ctx, Args a) { cmdTheme(ctx, a); }},

      {ActRedraw, "", {}, "", "",
       "Redraw the screen", "View", "View", {"f5"},
       [](Context& ctx, Args) {
         // Besides the repaint, the redraw action also calls Invalidate(0) on the current tab's
         // HL.
         ctx.Repaint();
         ctx.Docs().tab().HL->Invalidate(0);
       }},

      {ActGraph, "graph", {}, "", "Graph view of the whole vault",
       "Graph view of the whole vault", "View", "View", {"f7"},
       [](Context& ctx, Args) { openGraph(ctx, false); }},

      {ActLocalGraph, "localgraph", {"lgraph"}, "", "Graph of the notes around this one",
       "Local graph around this note", "View", "View", {"shift+f7"},
       [](Context& ctx, Args) { openGraph(ctx, true); }},

      {ActBacklinks, "backlinks", {"bl"}, "", "List the notes that link to this one",
       "Notes that link here (backlinks)", "", "Vault", {"alt+j"},
       [](Context& ctx, Args a) { showBacklinks(ctx, a); }},

      {ActReindex, "reindex", {"rescan"}, "", "Rescan the vault folder",
       "Rescan the vault", "View", "Vault", {"alt+v"},
       [](Context& ctx, Args) { ctx.Vault().Reindex(ctx); }},

      {ActVault, "vault", {}, "[folder]", "Show or set the vault folder",
       "Vault folder", "", "Vault", {},
       cmdVault},

      {ActCommandBar, "", {}, "", "",
       "Command bar (slash commands)", "Help", "Application", {"ctrl+p"},
       [](Context& ctx, Args) { openCommandBar(ctx, "/"); }},

      {ActHelp, "help", {"h", "?"}, "", "Show the help screen",
       "Help", "Help", "Application", {"f1"},
       [](Context& ctx, Args) { showHelp(ctx); }},

      {ActKeys, "keys", {"k", "keybindings"}, "", "Show every keyboard shortcut",
       "Keyboard reference", "Help", "Application", {"f2"},
       [](Context& ctx, Args) { showKeys(ctx); }},

      {ActMenu, "", {}, "", "",
       "Open the menu bar", "", "Application", {"f10"},
       [](Context& ctx, Args) { openMenuBar(ctx); }},

      {ActStats, "stats", {"info", "wc"}, "", "Word count and document statistics",
       "Document statistics", "Help", "Application", {"alt+;"},
       [](Context& ctx, Args) { showStats(ctx); }},

      {ActAbout, "about", {}, "", "About kiv",
       "About kiv", "Help", "Application", {},
       [](Context& ctx, Args) { showAbout(ctx); }},

      {ActEscape, "", {}, "", "",
       "Close a dialog, menu or search", "", "Application", {"esc"},
       [](Context& ctx, Args) { escape(ctx); }},
  };
  // Returns a reference to the static vector, never a copy, so row addresses stay the same.
  return rows;
}

// The lookups, built once from the table in table order.
struct maps {
  // Maps each key string to an action. When two rows list the same key, the earlier row keeps it.
  std::unordered_map<std::string, Action> byKey;
  // Indexed by Action. The empty braces start every entry as nullptr, so an action with no row in
  // the table gives null from FindAction.
  std::array<const ActionRow*, kActionCount> rowOf{};
  // The display form of each action's first key. It stays empty for actions with no keys, and
  // ActionKey then returns "".
  std::array<std::string, kActionCount> keyOf;
};

const maps& lookups() {
  // The lambda runs once, because a function-local static is initialised a single time even with
  // concurrent callers.
  static const maps m = [] {
    maps out;
    for (const ActionRow& r : table()) {
      // emplace never replaces an existing entry, which is why the earlier row wins a shared key.
      for (const std::string& k : r.Keys) out.byKey.emplace(k, r.Action);
      // Only the first listed key is shown in hints. ActSaveAs lists "f12" then "alt+s", so its
      // hint shows the display form of "f12".
      if (!r.Keys.empty()) out.keyOf[r.Action] = DisplayKey(r.Keys.front());
      // Points into table()'s static vector, which lives for the whole run.
      out.rowOf[r.Action] = &r;
    }
    return out;
  }();
  return m;
}

}  // namespace

// A span over the static table, valid for the whole run, in table order.
std::span<const ActionRow> Actions() { return table(); }

// ActNone and anything at or past kActionCount give nullptr without touching the array.
const ActionRow* FindAction(Action a) { return a > ActNone && a < kActionCount ? lookups().rowOf[a] : nullptr; }

// The key must match a table spelling exactly, such as "ctrl+s".
Action ActionForKey(std::string_view key) {
  const auto& m = lookups().byKey;
  // The map is keyed by std::string with the default hash, so the view is copied into a string for
  // find.
  auto it = m.find(std::string(key));
  // An unknown key gives ActNone.
  return it == m.end() ? ActNone : it->second;
}

const std::string& ActionKey(Action a) {
  // A static empty string, so the returned reference stays valid after the call.
  static const std::string none;
  return a > ActNone && a < kActionCount ? lookups().keyOf[a] : none;
}

const std::string& ActionLabel(Action a) {
  static const std::string none;
  // Goes through FindAction, so out-of-range actions and actions without a row both give the empty
  // label.
  const ActionRow* r = FindAction(a);
  return r ? r->Label : none;
}

// Joins the display form of every key in the row with ", ". ActNextTab's two keys become one
// string; a row with no keys gives "".
std::string DisplayKeys(const ActionRow& row) {
  std::string out;
  for (const std::string& k : row.Keys) {
    if (!out.empty()) out += ", ";
    out += DisplayKey(k);
  }
  return out;
}

}  // namespace kiv::ui
