/*
 * Builds the plain-text --help output as one string of fixed sections, each closed by a blank
 * line. Usage, description, markdown support, mouse, vault and file text are constant. The option
 * rows come from the caller in the order given. The command list, keyboard table and key names are
 * read from the action table on every call, so they show whatever Commands, Actions and ActionKey
 * return at that moment. WrapText is the shared greedy wrapper: fitLines does the breaking, and
 * WrapText adds only the indent and the line ends.
 */
#include "ui/help.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "term/width.h"
#include "ui/actions.h"
#include "ui/commandbar.h"
#include "ui/theme.h"
#include "ui/version.h"
#include "ui/widgets.h"

namespace kiv::ui {

namespace {

constexpr std::string_view kWhatItDoes =
    "kiv edits markdown full screen in the terminal, with the mouse or the keyboard. "
    "It handles several documents at once in tabs, previews them in the web browser "
    "with a styled HTML template, and understands CommonMark, the GitHub extensions "
    "and the Obsidian dialect.";

constexpr std::string_view kVaults =
    "A vault is a folder and everything beneath it. kiv looks for an \".obsidian\" folder "
    "above the current document so that links resolve as Obsidian resolves them; failing "
    "that, the document's own folder is the vault. \"--vault\" points it elsewhere.";

// Formatted on each call rather than kept as a constant, because its three key names come from
// ActionKey.
std::string graphText() {
  return fmt::format(
      "{} draws the link graph: every note is a node, every link an edge, and better "
      "connected notes are drawn heavier. {} shows only the current note's "
      "neighbourhood, and {} lists what links to the note. Hidden folders such as "
      "\".obsidian\" and \".git\" are skipped.",
      ActionKey(ActGraph), ActionKey(ActLocalGraph), ActionKey(ActBacklinks));
}

}  // namespace

// fitLines is asked for width minus indent, so width 78 with indent 2 leaves 76 columns for text
// beside the two-space pad. An empty line from fitLines gets only its newline, with no pad, so
// paragraph gaps carry no trailing spaces. A negative indent gives no pad, yet it still widens the
// width passed on.
std::string WrapText(std::string_view text, int width, int indent) {
  std::string out;
  const std::string pad(static_cast<size_t>(std::max(indent, 0)), ' ');
  for (const std::string& line : fitLines(text, width - indent)) {
    if (!line.empty()) out += pad + line;
    out += '\n';
  }
  return out;
}

std::string HelpText(std::string_view name, std::span<const HelpOption> options) {
  std::string out;
  auto line = [&out](std::string_view s) {
    out += s;
    out += '\n';
  };

  // The em dash is multi-byte UTF-8, so this line assumes a UTF-8 terminal.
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

  line("OPTIONS");
  // Names are left-aligned in a 26-column field; a longer name pushes its description right
  // instead of being cut.
  for (const HelpOption& o : options) out += fmt::format("  {:<26} {}\n", o.Names, o.What);
  line("");

  // A row with an empty group continues the text of the group above it, lined up in the same
  // 12-column field.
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
  out += fmt::format("  Press {} for help, or {} for the complete keyboard reference.\n", ActionKey(ActHelp),
                     ActionKey(ActKeys));
  out += fmt::format("  Press {} to open the command bar, then type a command:\n", ActionKey(ActCommandBar));
  line("");
  // Each command shows as "/name", plus its argument hint when it has one, in a 24-column field.
  for (const ActionRow* a : Commands()) {
    std::string word = "/" + a->Name;
    if (!a->Args.empty()) word += " " + a->Args;
    out += fmt::format("    {:<24} {}\n", word, a->Help);
  }
  line("");

  line("KEYBOARD");
  // Collects each distinct category in order of first appearance, counting only actions with at
  // least one key, so a category whose actions are all unbound gets no heading. A second pass then
  // lists that category's bound actions in table order.
  std::vector<std::string> categories;
  for (const ActionRow& a : Actions()) {
    if (!a.Keys.empty() && std::find(categories.begin(), categories.end(), a.Category) == categories.end()) {
      categories.push_back(a.Category);
    }
  }
  for (const std::string& cat : categories) {
    out += fmt::format("  {}\n", cat);
    for (const ActionRow& a : Actions()) {
      if (a.Category == cat && !a.Keys.empty()) out += fmt::format("    {:<24} {}\n", DisplayKeys(a), a.Label);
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
  out += WrapText(graphText(), 78, 2);
  line("");

  line("THEMES");
  // The theme names arrive sorted, and each is padded to 10 columns before its description.
  for (const std::string& n : SortedThemeNames()) out += fmt::format("  {:<10} {}\n", n, ThemeDescription(n));
  line("");
  out += WrapText(fmt::format("{} opens the theme picker, which previews each theme on your own document as you "
                              "move through the list. {} cycles through the themes, and \"--theme\" or \"/theme\" "
                              "sets one by name.",
                              ActionKey(ActPickTheme), ActionKey(ActCycleTheme)),
                  78, 2);
  line("");

  line("FILES");
  line("  The browser preview is written next to the document as a hidden");
  line("  \".<name>.kiv-preview.html\" file, so that relative images keep working.");
  line("  It is removed when the editor exits. When the document's folder is not");
  line("  writable, the system's temporary folder is used instead.");
  return out;
}

}  // namespace kiv::ui
