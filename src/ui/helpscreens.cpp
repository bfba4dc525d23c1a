/*
 * Builds the in-app help page, the keyboard reference and the About text, and shows them.
 * HelpLines and KeysLines feed a local page builder that records typed olLine rows: headings, dim
 * notes, rule-topped sections, wrapped text, and key/description pairs. page::done then rewraps
 * over-wide descriptions and notes to the page width. Key names are looked up in the action rows
 * passed in, so a page names the first key each action has in those rows. showHelp and showKeys
 * size their page to the current screen and replace any Overlay already open; showAbout pushes a
 * MessageDialog instead.
 */
#include "ui/helpscreens.h"

#include <utf8proc.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "term/utf8.h"
#include "term/width.h"
#include "ui/commandbar.h"
#include "ui/context.h"
#include "ui/dialog.h"
#include "ui/keymap.h"
#include "ui/menu.h"
#include "ui/version.h"
#include "ui/widgets.h"

namespace kiv::ui {

namespace {

// Running text is wrapped this wide, or narrower on a narrow screen.
constexpr int kTextWidth = 84;

// The display key of an action as the rows bind it; "" when unbound.
std::string keyOf(std::span<const ActionRow> rows, Action a) {
  // Stops at the first row for the action and shows only its first key. An action with no row, or
  // with a row but no keys, gives an empty string.
  for (const ActionRow& r : rows) {
    if (r.Action == a) return r.Keys.empty() ? std::string() : DisplayKey(r.Keys.front());
  }
  return {};
}

class page {
 public:
  // Width is raised to at least 20, so a tiny screen still gets usable columns for wrapping.
  page(std::span<const ActionRow> rows, int width) : rows_(rows), width_(std::max(width, 20)) {}

  std::string key(Action a) const { return keyOf(rows_, a); }

  void heading(std::string s) { add(olHeading, std::move(s)); }
  void dim(std::string s) { add(olDim, std::move(s)); }
  void blank() { out.push_back({olBlank, {}, {}}); }
  // A section is two lines: the accented title, then a rule beneath it.
  void section(std::string s) {
    add(olAccent, std::move(s));
    out.push_back({olRule, {}, {}});
  }
  void text(std::string_view s) {
    // Running text is wrapped here, once, at the smaller of 84 and the page width; done() leaves
    // these lines alone.
    for (std::string& l : fitLines(s, std::min(kTextWidth, width_))) add(olText, std::move(l));
  }
  void row(std::string k, std::string what) { out.push_back({olKey, std::move(k), std::move(what)}); }
  // Uses the rows' first key, so an unbound action gets an empty key column, not a missing row.
  void row(Action a, std::string what) { row(key(a), std::move(what)); }

  // The lines, with what would be cut at the page's width wrapped: a quiet
  // note onto more notes, a key's description onto rows with no key.
  std::vector<olLine> done() {
    // The key column is sized by the widest key on the whole page, so every section lines up
    // alike.
    int widest = 0;
    for (const olLine& l : out) {
      if (l.kind == olKey) widest = std::max(widest, term::StringWidth(l.a));
    }
    // Descriptions get the width minus the key column, capped at 30, and never fewer than 10
    // columns. Width 90 with widest key 18 gives 90 − 20 = 70. Widest 40 gives 90 − 30 = 60. Width
    // 20 with widest 15 gives 3, which is raised to 10.
    const int descWidth = std::max(width_ - std::min(widest + 2, 30), 10);
    std::vector<olLine> fitted;
    fitted.reserve(out.size());
    for (olLine& l : out) {
      const bool key = l.kind == olKey;
      // Only key rows and dim notes are checked. Key rows are measured on their description
      // against descWidth; notes are measured on their text against the full width.
      if ((key || l.kind == olDim) && term::StringWidth(key ? l.b : l.a) > (key ? descWidth : width_)) {
        bool first = true;
        for (std::string& part : fitLines(key ? l.b : l.a, key ? descWidth : width_)) {
          if (key) {
            // The key stays on the first wrapped part only; the following parts get an empty key,
            // so they read as a continuation under the same description column.
            fitted.push_back({olKey, first ? std::move(l.a) : std::string(), std::move(part)});
          } else {
            fitted.push_back({olDim, std::move(part), {}});
          }
          first = false;
        }
        continue;
      }
      fitted.push_back(std::move(l));
    }
    return fitted;
  }

  std::vector<olLine> out;

 private:
  void add(olKind k, std::string s) { out.push_back({k, std::move(s), {}}); }
  std::span<const ActionRow> rows_;
  int width_;
};

// Chosen from the compiler's predefined macros; Clang is tested before GCC because Clang also
// defines __GNUC__.
std::string compilerName() {
#if defined(__clang__)
  return fmt::format("Clang {}.{}.{}", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return fmt::format("GCC {}.{}.{}", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
  return fmt::format("MSVC {}", _MSC_VER);
#else
  return "an unknown compiler";
#endif
}

// Replaces any page open with p.
void showPage(Context& ctx, std::unique_ptr<Overlay> p) {
  // Pops only the first Overlay found above, then pushes the new page, so at most one old page is
  // replaced.
  for (const auto& l : ctx.Above()) {
    if (auto* o = dynamic_cast<Overlay*>(l.get())) {
      ctx.Pop(o);
      break;
    }
  }
  ctx.Push(std::move(p));
}

}  // namespace

// Both halves are fixed at compile time; a system or processor matched by none of the tests gives
// "unknown" for that half.
std::string PlatformName() {
#if defined(_WIN32)
  const char* os = "windows";
#elif defined(__APPLE__)
  const char* os = "darwin";
#elif defined(__linux__)
  const char* os = "linux";
#elif defined(__FreeBSD__)
  const char* os = "freebsd";
#elif defined(__OpenBSD__)
  const char* os = "openbsd";
#elif defined(__NetBSD__)
  const char* os = "netbsd";
#else
  const char* os = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  const char* arch = "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  const char* arch = "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  const char* arch = "386";
#elif defined(__arm__)
  const char* arch = "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  const char* arch = "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
  const char* arch = "ppc64le";
#elif defined(__s390x__)
  const char* arch = "s390x";
#else
  const char* arch = "unknown";
#endif
  return fmt::format("{}/{}", os, arch);
}

std::vector<olLine> HelpLines(std::span<const ActionRow> rows, int width) {
  page p(rows, width);
  p.heading("kiv — a markdown editor for the terminal");
  p.dim(fmt::format("Version {}  ·  {}", Version, PlatformName()));
  p.blank();
  p.text(
      "kiv edits markdown full screen in the terminal, with the mouse or the keyboard. It understands "
      "CommonMark, the GitHub extensions, and the syntax Obsidian adds on top of both.");
  p.blank();

  p.section("Getting around");
  p.row(ActHelp, "This screen");
  p.row(ActKeys, "Every keyboard shortcut, grouped by task");
  p.row(ActCommandBar, "Command bar: type / followed by a command name");
  p.row(ActMenu, "Open the menu bar (or click it, or use Alt and a letter)");
  p.row(ActQuit, "Quit, offering to save anything unsaved");
  p.blank();

  p.section("Using the mouse");
  p.row("Click", "Place the cursor");
  p.row("Drag", "Select text; dragging past the edge scrolls");
  p.row("Double click", "Select a word");
  p.row("Triple click", "Select a line");
  p.row("Click a checkbox", "Tick or untick a task list item");
  p.row("Ctrl+click a link", "Open it in your browser, or open the note");
  p.row("Right click", "Select the word and copy it");
  p.row("Middle click", "Paste");
  p.row("Wheel", "Scroll; Ctrl+wheel scrolls by half a screen");
  p.row("Click the gutter", "Select a whole line");
  p.row("Click a tab", "Switch documents; click the × to close one");
  p.blank();

  p.section("Writing markdown");
  p.text(
      "The formatting shortcuts are toggles: they wrap a selection, or the word under the cursor, and "
      "unwrap it when it is already formatted. Enter inside a list continues it; Enter on an empty item "
      "ends the list.");
  p.blank();
  p.row(ActBold, "Bold");
  p.row(ActItalic, "Italic");
  p.row(ActHighlight, "Highlight, the Obsidian ==syntax==");
  // Joins the first and sixth heading keys with an ellipsis; an unbound end leaves that side
  // empty.
  p.row(p.key(ActHeading1) + " … " + p.key(ActHeading6), "Heading levels 1 to 6");
  p.row(ActBulletList, "Bullet list");
  p.row(ActTaskList, "Task list");
  p.row(ActLink, "Insert a link");
  p.row(ActWikiLink, "Insert a wikilink");
  p.row(ActTable, "Insert a table");
  p.blank();

  p.section("Previewing");
  p.row(p.key(ActBrowse) + " or /browse", "Render the document and open it in your web browser");
  p.row(ActTogglePreview, "Show a live preview beside the text");
  p.row(p.key(ActExport) + " or /export", "Write the rendered HTML to a file");
  p.blank();
  p.text(
      "The browser preview is one self-contained HTML file with its own styling: a contents sidebar, "
      "light and dark themes, highlighted code and print styles. It needs no network access.");
  p.blank();

  p.section("Working across a vault");
  p.text(
      "A vault is a folder and everything beneath it, as Obsidian uses the word. kiv looks for an "
      "\".obsidian\" folder above the current document so that links resolve as they do in Obsidian; "
      "otherwise the document's own folder is the vault. \"--vault\" or \"/vault\" points it elsewhere.");
  p.blank();
  p.row(ActGraph, "Graph of the whole vault");
  p.row(ActLocalGraph, "Graph of the notes around this one");
  p.row(ActBacklinks, "The notes that link to this one");
  p.row(ActReindex, "Rescan the folder");
  p.blank();
  p.text(
      "In the graph, notes are nodes and links are edges; a note is drawn heavier the more it connects. "
      "The arrows select the nearest note in that direction, Enter opens it, L switches to the local "
      "graph and ? explains the rest.");
  p.blank();

  p.section("Markdown that kiv understands");
  p.row("CommonMark", "Headings, lists, quotes, code, links, images, rules");
  p.row("GitHub", "Tables, task lists, strikethrough, autolinks, footnotes");
  p.row("Obsidian", "[[wikilinks]], ![[embeds]], #tags, ==highlights==");
  p.row("", "> [!NOTE] callouts, %%comments%%, ^block-ids");
  p.row("", "$math$ and $$display math$$, YAML front matter");
  p.row("Other", "Definition lists, :emoji: shortcodes, heading {#ids}");
  p.blank();

  p.section("Commands");
  p.text("Press " + p.key(ActCommandBar) +
         " to open the command bar, then type a command name. Completion narrows the list as you type; "
         "Tab fills in the highlighted command.");
  p.blank();
  // The same "/name args" listing as the command-line help, as key rows, so long command help is
  // rewrapped by done().
  for (const ActionRow* r : Commands()) {
    std::string word = "/" + r->Name;
    if (!r->Args.empty()) word += " " + r->Args;
    p.row(std::move(word), r->Help);
  }
  p.blank();
  p.dim("Press " + p.key(ActKeys) + " for the complete keyboard reference.");
  return p.done();
}

std::vector<olLine> KeysLines(std::span<const ActionRow> rows, int width) {
  page p(rows, width);
  p.heading("Keyboard reference");
  p.dim("Shift with any movement key extends the selection.");
  // Alt and a menu's letter opens the menu while the bar is shown, before
  // any binding of the same chord.
  std::string hot;
  // Joins the menu hotkeys upper-cased as "Alt+X". The first gets no separator, the last gets "
  // and ", and the others get ", ". Three menus read "Alt+A, Alt+B and Alt+C", and a single menu
  // reads just "Alt+A".
  const auto& menus = Menus();
  for (size_t i = 0; i < menus.size(); i++) {
    std::string k;
    term::AppendRune(k, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(menus[i].Hotkey))));
    hot += (i == 0 ? "" : i + 1 == menus.size() ? " and " : ", ") + ("Alt+" + k);
  }
  p.dim("While the menu bar is shown, " + hot + " open its menus.");
  p.blank();

  // Categories are gathered as in the command-line help, in first-appearance order and skipping
  // actions without keys, but from the rows passed in.
  std::vector<std::string> categories;
  for (const ActionRow& r : rows) {
    if (!r.Keys.empty() && std::find(categories.begin(), categories.end(), r.Category) == categories.end()) {
      categories.push_back(r.Category);
    }
  }
  for (const std::string& cat : categories) {
    p.section(cat);
    for (const ActionRow& r : rows) {
      if (r.Category == cat && !r.Keys.empty()) p.row(DisplayKeys(r), r.Label);
    }
    p.blank();
  }

  // These sections are written out by hand and are not read from the action rows.
  p.section("Movement");
  p.row("Left, Right", "One character");
  p.row("Ctrl+Left, Ctrl+Right", "One word");
  p.row("Up, Down", "One line, or one wrapped row");
  p.row("Ctrl+Up, Ctrl+Down", "One paragraph");
  p.row("Home", "Start of the text, then start of the line");
  p.row("End", "End of the line");
  p.row("Ctrl+Home, Ctrl+End", "Start and end of the document");
  p.row("PgUp, PgDn", "One screen");
  p.blank();

  p.section("Inside the find bar");
  p.row("Enter", "Find the next match");
  p.row("Shift+Enter", "Find the previous match");
  p.row("Tab", "Move between the search and replacement fields");
  p.row("Alt+C", "Match case");
  p.row("Alt+W", "Whole words only");
  p.row("Alt+E", "Treat the search as a regular expression");
  p.row("Alt+R", "Show or hide the replacement field");
  p.row("Alt+A", "Replace every match");
  p.row("Esc", "Close the find bar");
  p.blank();

  p.section("Inside a dialog");
  p.row("Enter", "Accept");
  p.row("Esc", "Cancel");
  p.row("Tab, Shift+Tab", "Move between buttons");
  p.row("Up, Down", "Move through a list");
  p.row("Type", "Filter a list");
  return p.done();
}

std::vector<std::string> AboutLines(std::span<const ActionRow> rows) {
  // FMT_VERSION packs major, minor and patch as major·10000 + minor·100 + patch. For example,
  // 123456 splits into 12.34.56.
  const int fmtVersion = FMT_VERSION;
  const std::string libs = fmt::format("{}, utf8proc {}, {{fmt}} {}.{}.{}", compilerName(), utf8proc_version(),
                                       fmtVersion / 10000, fmtVersion / 100 % 100, fmtVersion % 100);
  return {
      "kiv " + Version,
      "",
      "A full-screen markdown editor for the terminal, with mouse and",
      "keyboard control, Obsidian-compatible syntax, and a browser preview.",
      "",
      "Built on the C++ standard library with RE2 for regular expressions,",
      "utf8proc for Unicode and {fmt} for formatting. The terminal driver,",
      "the markdown parser, the HTML renderer, the syntax highlighter and",
      "the clipboard integration are all part of kiv itself.",
      "",
      "Running on " + PlatformName() + " with " + libs + ".",
      "",
      "Press " + keyOf(rows, ActHelp) + " for help, or " + keyOf(rows, ActKeys) + " for the key reference.",
  };
}

void showHelp(Context& ctx) {
  // The page is wrapped for the text width the Overlay gives this screen width, and it records the
  // action that opened it.
  auto p = std::make_unique<Overlay>("Help", HelpLines(Actions(), Overlay::TextWidth(ctx.Area().W)));
  p->page = ActHelp;
  showPage(ctx, std::move(p));
}

void showKeys(Context& ctx) {
  auto p = std::make_unique<Overlay>("Keys", KeysLines(Actions(), Overlay::TextWidth(ctx.Area().W)));
  p->page = ActKeys;
  showPage(ctx, std::move(p));
}

void showAbout(Context& ctx) {
  auto d = std::make_unique<MessageDialog>();
  d->title = "About kiv";
  d->lines = AboutLines(Actions());
  // The single button has no handler.
  d->buttons = {{"OK", nullptr}};
  ctx.Push(std::move(d));
}

}  // namespace kiv::ui
