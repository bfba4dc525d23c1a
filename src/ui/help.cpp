#include "ui/help.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "term/width.h"
#include "ui/commands.h"
#include "ui/keymap.h"
#include "ui/theme.h"
#include "ui/version.h"

namespace kiv::ui {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !isBlank(line[j])) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string displayKeys(const Binding& b) {
  std::string out;
  for (size_t i = 0; i < b.Keys.size(); ++i) {
    if (i) out += ", ";
    out += DisplayKey(b.Keys[i]);
  }
  return out;
}

constexpr std::string_view kWhatItDoes =
    "kiv edits markdown full screen in the terminal, with the mouse or the keyboard. "
    "It handles several documents at once in tabs, previews them in the web browser "
    "with a styled HTML template, and understands CommonMark, the GitHub extensions "
    "and the Obsidian dialect.";

constexpr std::string_view kVaults =
    "A vault is a folder and everything beneath it. kiv looks for an \".obsidian\" folder "
    "above the current document so that links resolve as Obsidian resolves them; failing "
    "that, the document's own folder is the vault. \"--vault\" points it elsewhere.";

constexpr std::string_view kGraph =
    "F7 draws the link graph: every note is a node, every link an edge, and better "
    "connected notes are drawn heavier. Shift+F7 shows only the current note's "
    "neighbourhood, and Alt+J lists what links to the note. Hidden folders such as "
    "\".obsidian\" and \".git\" are skipped.";

}  // namespace

std::string WrapText(std::string_view text, int width, int indent) {
  std::string out;
  const std::string pad(static_cast<size_t>(std::max(indent, 0)), ' ');
  const int room = width - indent;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.empty()) {
      out += '\n';
    } else {
      std::string cur;
      int curWidth = 0;
      for (std::string_view w : words(line)) {
        int ww = term::StringWidth(w);
        if (!cur.empty() && curWidth + 1 + ww > room) {
          out += pad + cur + '\n';
          cur.clear();
          curWidth = 0;
        }
        if (!cur.empty()) {
          cur += ' ';
          ++curWidth;
        }
        cur += w;
        curWidth += ww;
      }
      if (!cur.empty()) out += pad + cur + '\n';
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}

std::string HelpText(std::string_view name) {
  std::string out;
  auto line = [&out](std::string_view s) {
    out += s;
    out += '\n';
  };

  out += fmt::format("kiv {} — a full-screen markdown editor for the terminal\n\n", Version);

  line("USAGE");
  out += fmt::format("  {} [options] [file ...]\n", name);
  out += fmt::format("  {} --browse notes.md          Render to HTML and open a browser\n", name);
  out += fmt::format("  {} --export out.html notes.md Render to HTML without opening it\n", name);
  out += fmt::format("  cat notes.md | {} -           Edit text arriving on standard input\n", name);
  line("");

  line("WHAT IT DOES");
  out += WrapText(kWhatItDoes, 78, 2);
  line("");

  static constexpr std::pair<std::string_view, std::string_view> kOptions[] = {
      {"-h, --help", "Show this help and exit"},
      {"-v, --version", "Show the version and exit"},
      {"--browse", "Render the file to HTML, open a browser, and exit"},
      {"--export FILE", "Render to FILE as HTML and exit"},
      {"--print", "Write the rendered HTML to standard output and exit"},
      {"--theme NAME", "Colour theme to start with"},
      {"--vault DIR", "Folder to index for the graph and backlinks"},
      {"--read-only", "Open documents without allowing edits"},
      {"--no-mouse", "Do not capture the mouse"},
      {"--no-menu", "Start with the menu bar hidden"},
      {"--zen", "Start in zen mode with no chrome at all"},
      {"--no-wrap", "Start with word wrap off"},
      {"--wrap-column N", "Wrap at N columns rather than the window width"},
      {"--no-line-numbers", "Start with the line number gutter hidden"},
      {"--tab-width N", "Columns per tab stop (default 4)"},
      {"--tabs", "Indent with tab characters rather than spaces"},
      {"--line N", "Put the cursor on line N of the first file"},
      {"--strict", "Parse strict CommonMark, with no extensions"},
      {"--no-obsidian", "Disable only the Obsidian extensions"},
      {"--hard-breaks", "Treat every newline inside a paragraph as a line break"},
      {"-", "Read the document from standard input"},
  };
  line("OPTIONS");
  for (auto& [opt, what] : kOptions) out += fmt::format("  {:<26} {}\n", opt, what);
  line("");

  static constexpr std::pair<std::string_view, std::string_view> kSupport[] = {
      {"CommonMark", "headings (ATX and setext), paragraphs, block quotes, ordered and"},
      {"", "unordered lists, fenced and indented code, links, reference links,"},
      {"", "images, emphasis, inline code, thematic breaks, hard line breaks,"},
      {"", "HTML blocks, entity references, backslash escapes"},
      {"GitHub", "tables, task lists, strikethrough, automatic linking, footnotes"},
      {"Obsidian", "[[wikilinks]], [[note|alias]], [[note#heading]], ![[embeds]],"},
      {"", "#tags and #nested/tags, ==highlights==, > [!NOTE] callouts with"},
      {"", "foldable +/- variants, %%comments%%, ^block-ids, $inline math$,"},
      {"", "$$display math$$, YAML front matter"},
      {"Also", "definition lists, :emoji: shortcodes, {#custom-heading-ids}"},
  };
  line("MARKDOWN SUPPORT");
  for (auto& [group, what] : kSupport) out += fmt::format("  {:<12} {}\n", group, what);
  line("");

  line("IN-APP HELP");
  line("  Press F1 for help, or F2 for the complete keyboard reference.");
  line("  Press Ctrl+P to open the command bar, then type a command:");
  line("");
  for (const Command& c : Commands()) {
    std::string word = "/" + c.Name;
    if (!c.Args.empty()) word += " " + c.Args;
    out += fmt::format("    {:<24} {}\n", word, c.Help);
  }
  line("");

  line("KEYBOARD");
  std::vector<std::string> categories;
  for (const Binding& b : Bindings()) {
    if (std::find(categories.begin(), categories.end(), b.Category) == categories.end()) {
      categories.push_back(b.Category);
    }
  }
  for (const std::string& cat : categories) {
    out += fmt::format("  {}\n", cat);
    for (const Binding& b : Bindings()) {
      if (b.Category == cat) out += fmt::format("    {:<24} {}\n", displayKeys(b), b.Label);
    }
    line("");
  }

  static constexpr std::pair<std::string_view, std::string_view> kMouse[] = {
      {"click", "place the cursor"},
      {"drag", "select text (dragging past an edge scrolls)"},
      {"double click", "select a word"},
      {"triple click", "select a line"},
      {"click a checkbox", "tick or untick a task list item"},
      {"Ctrl+click a link", "open it in a browser, or open the linked note"},
      {"right click", "select the word under the pointer and copy it"},
      {"middle click", "paste"},
      {"wheel", "scroll (Ctrl+wheel scrolls by half a screen)"},
      {"click the gutter", "select a whole line"},
      {"click a tab", "switch documents; click the cross to close one"},
      {"click the menu bar", "open a menu"},
  };
  line("MOUSE");
  for (auto& [what, does] : kMouse) out += fmt::format("  {:<24} {}\n", what, does);
  line("");

  line("VAULTS, GRAPH AND BACKLINKS");
  out += WrapText(kVaults, 78, 2);
  line("");
  out += WrapText(kGraph, 78, 2);
  line("");

  line("THEMES");
  for (const std::string& n : SortedThemeNames()) out += fmt::format("  {:<10} {}\n", n, ThemeDescription(n));
  line("");
  line("  Shift+F6 opens the theme picker, which previews each theme on your own");
  line("  document as you move through the list. F6 cycles through the themes, and");
  line("  \"--theme\" or \"/theme\" sets one by name.");
  line("");

  line("FILES");
  line("  The browser preview is written next to the document as a hidden");
  line("  \".<name>.kiv-preview.html\" file, so that relative images keep working.");
  line("  It is removed when the editor exits. When the document's folder is not");
  line("  writable, the system's temporary folder is used instead.");
  return out;
}

}  // namespace kiv::ui
