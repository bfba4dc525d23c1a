/*
 * Builds every colour theme from one table of colour roles per theme. fillTheme maps a row's
 * eighteen roles onto the interface and syntax styles, then applies the "paper" and "terminal"
 * overrides. registry builds each theme once, on first use, into a map keyed by name. The public
 * lookups read that map or the table itself: names come in table order or sorted, and NextTheme
 * cycles through the sorted order.
 */
#include "ui/theme.h"

#include <algorithm>
#include <map>

namespace kiv::ui {

namespace {

using term::Color;
using term::Style;
namespace tk = markdown;

// The eighteen colour roles every theme is derived from.
struct Roles {
  // Each row of kEntries fills these fields by position, so a new role must be added here and in
  // every row in the same place.
  Color background, panel, sunken, text, muted, faint, accent, green, modified, yellow, orange, red,
      purple, cyan, selection, cursorLine, match, currentMatch;
};

// Splits 0xRRGGBB into its three bytes through shifts and uint8_t truncation, for example 0x6FB3FF
// into 0x6F, 0xB3, 0xFF.
constexpr Color hex(uint32_t v) {
  return term::RGB(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
}
// The terminal's own colour, left unset by the theme.
constexpr Color kDef = term::ColorDefault;

struct Entry {
  std::string_view name;
  std::string_view description;
  bool dark;
  Roles roles;
};

// Colours are listed in the field order of Roles. The "terminal" row uses kDef and small numbers
// in place of hex values, so that theme follows the terminal's palette.
const Entry kEntries[] = {
    {"midnight", "dark · low contrast chrome", true,
     {hex(0x11151C), hex(0x161C26), hex(0x0D1117), hex(0xD6DEEB), hex(0x7B8BA3), hex(0x4C5A6E),
      hex(0x6FB3FF), hex(0x7EE0A0), hex(0xFFCC66), hex(0xFFCC66), hex(0xF2A25C), hex(0xFF7B72),
      hex(0xC39BFF), hex(0x6FD6D1), hex(0x2A3A55), hex(0x171D27), hex(0x4A3F1A), hex(0x7A5F10)}},
    {"paper", "light · warm paper tones", false,
     {hex(0xFDFCF9), hex(0xF2EFE8), hex(0xEAE6DD), hex(0x2C2A26), hex(0x6B6558), hex(0xA39C8C),
      hex(0x1F6FEB), hex(0x1A7F37), hex(0xBC4C00), hex(0x9A6700), hex(0xBC4C00), hex(0xCF222E),
      hex(0x8250DF), hex(0x0F7C8A), hex(0xD3E3FD), hex(0xF6F3EC), hex(0xFDF0A0), hex(0xF7D353)}},
    {"gruvbox", "dark · retro warm", true,
     {hex(0x282828), hex(0x32302F), hex(0x1D2021), hex(0xEBDBB2), hex(0xA89984), hex(0x7C6F64),
      hex(0x83A598), hex(0xB8BB26), hex(0xFABD2F), hex(0xFABD2F), hex(0xFE8019), hex(0xFB4934),
      hex(0xD3869B), hex(0x8EC07C), hex(0x504945), hex(0x32302F), hex(0x665C1E), hex(0x8F7A1E)}},
    {"ocean", "dark · cool blues", true,
     {hex(0x0B1A24), hex(0x102633), hex(0x07131B), hex(0xD0E4EF), hex(0x7FA3B8), hex(0x4A6B7E),
      hex(0x51C7E8), hex(0x77D8A0), hex(0xF0C674), hex(0xF0C674), hex(0xEF9D68), hex(0xF07178),
      hex(0xB99BF8), hex(0x66D9E8), hex(0x1F4A63), hex(0x0F2130), hex(0x4A4020), hex(0x7A6620)}},
    {"mono", "dark · greyscale, weight only", true,
     {hex(0x1C1C1C), hex(0x262626), hex(0x121212), hex(0xDADADA), hex(0x9E9E9E), hex(0x6C6C6C),
      hex(0xFFFFFF), hex(0x9E9E9E), hex(0xFFFFFF), hex(0xFFFFFF), hex(0x9E9E9E), hex(0xFFFFFF),
      hex(0x9E9E9E), hex(0x9E9E9E), hex(0x3A3A3A), hex(0x232323), hex(0x4E4E4E), hex(0x6E6E6E)}},
    {"terminal", "your terminal's own 16 colours", true,
     {kDef, kDef, kDef, kDef, 7, 8, 14, 2, 11, 11, 3, 9, 13, 6, 8, kDef, 3, 11}},
};

// One-letter attribute names, combined with | in the styles below.
constexpr term::Attr B = term::AttrBold, D = term::AttrDim, I = term::AttrItalic, U = term::AttrUnderline,
                     R = term::AttrReverse, S = term::AttrStrike;

// Each interface style pairs two roles, often text or faint on panel or background, and reversed
// pairs such as background on accent mark the focused or active parts.
Theme fillTheme(const Entry& e) {
  const Roles& r = e.roles;
  auto st = [](Color fg, Color bg, term::Attr a = 0) { return Style{fg, bg, a}; };
  Theme t;
  t.Name = std::string(e.name);
  t.Dark = e.dark;
  // The editor background and plain text share one style.
  t.Bg = t.Text = st(r.text, r.background);
  t.Gutter = st(r.faint, r.background);
  t.GutterActive = st(r.accent, r.cursorLine);
  t.CursorLine = st(r.text, r.cursorLine);
  t.Selection = st(r.text, r.selection);
  t.StatusBar = st(r.muted, r.panel);
  t.StatusKey = st(r.background, r.accent, B);
  t.StatusAlert = st(r.background, r.red, B);
  t.StatusOK = st(r.background, r.green, B);
  t.MenuBar = t.MenuItem = st(r.text, r.panel);
  t.MenuHot = st(r.accent, r.panel, U);
  t.MenuOpen = st(r.background, r.accent, B);
  t.MenuSel = st(r.background, r.accent);
  t.MenuDim = st(r.faint, r.panel);
  t.TabActive = st(r.text, r.background, B);
  t.TabInactive = st(r.faint, r.sunken);
  t.TabModified = st(r.modified, r.background);
  t.Dialog = st(r.text, r.panel);
  t.DialogTitle = st(r.accent, r.panel, B);
  t.DialogBorder = st(r.faint, r.panel);
  t.Field = t.FieldFocus = st(r.text, r.sunken);
  t.Button = st(r.text, r.background);
  t.ButtonFocus = st(r.background, r.accent, B);
  t.Match = st(r.text, r.match);
  t.MatchCurrent = st(r.text, r.currentMatch, B);
  t.Scrollbar = t.Divider = st(r.faint, r.background);
  t.ScrollThumb = st(r.muted, r.background);

  // Every token style set through syn keeps r.background, so tokens change only their colour and
  // attributes.
  auto syn = [&](tk::TokenKind k, Color fg, term::Attr a = 0) { t.Syntax[k] = st(fg, r.background, a); };
  syn(tk::TokText, r.text);
  syn(tk::TokMarker, r.orange, B | D);
  syn(tk::TokHeading, r.orange, B);
  syn(tk::TokBold, r.text, B);
  syn(tk::TokItalic, r.text, I);
  syn(tk::TokBoldItalic, r.text, B | I);
  syn(tk::TokStrike, r.faint, S);
  // Highlighted text is the one token with its own background, so it is set directly and not
  // through syn.
  t.Syntax[tk::TokHighlight] = st(r.background, r.yellow);
  syn(tk::TokCode, r.cyan);
  syn(tk::TokCodeBlock, r.cyan);
  for (auto k : {tk::TokFence, tk::TokRule, tk::TokLinkPunct, tk::TokTable, tk::TokEscape}) syn(k, r.faint);
  syn(tk::TokQuote, r.green, D);
  syn(tk::TokListMarker, r.accent, B);
  syn(tk::TokTaskOpen, r.yellow, B);
  syn(tk::TokTaskDone, r.green, B);
  syn(tk::TokLinkText, r.accent, U);
  syn(tk::TokURL, r.cyan, D);
  syn(tk::TokWikiLink, r.purple, U);
  syn(tk::TokTag, r.green);
  syn(tk::TokHTML, r.muted, D);
  syn(tk::TokFrontMatter, r.muted, I);
  syn(tk::TokMath, r.purple);
  syn(tk::TokFootnote, r.purple);
  syn(tk::TokComment, r.faint, I);
  syn(tk::TokBlockID, r.faint, D);
  syn(tk::TokTrailingSpace, r.red, U);

  // Theme-specific overrides run after the common mapping, so they win over it.
  if (e.name == "paper") {
    t.Field = t.FieldFocus = st(r.text, r.background);
    t.Button = st(r.text, r.sunken);
  }
  // With default colours for foreground and background, bars, dialogs and selection would not
  // stand out, so they are drawn reversed.
  if (e.name == "terminal") {
    for (Style* s : {&t.Selection, &t.StatusBar, &t.MenuBar, &t.MenuItem, &t.Dialog, &t.DialogBorder}) {
      *s = st(kDef, kDef, R);
    }
    t.DialogTitle = st(kDef, kDef, R | B);
    // With no colour of its own, a field is marked by its underline, on a
    // reversed dialog or bar and on the plain screen alike.
    t.Field = t.FieldFocus = st(kDef, kDef, U);
    t.CursorLine = st(kDef, kDef);
    t.GutterActive = st(14, kDef, B);
  }
  return t;
}

// The map is filled once on first call, and std::less<> lets find take a string_view without
// building a string.
const std::map<std::string, Theme, std::less<>>& registry() {
  static const std::map<std::string, Theme, std::less<>> themes = [] {
    std::map<std::string, Theme, std::less<>> m;
    for (const Entry& e : kEntries) m.emplace(std::string(e.name), fillTheme(e));
    return m;
  }();
  return themes;
}

}  // namespace

// Same order as kEntries.
const std::vector<std::string>& ThemeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const Entry& e : kEntries) v.emplace_back(e.name);
    return v;
  }();
  return names;
}

const std::vector<std::string>& SortedThemeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v = ThemeNames();
    std::sort(v.begin(), v.end());
    return v;
  }();
  return names;
}

std::string ThemeDescription(std::string_view name) {
  for (const Entry& e : kEntries) {
    if (e.name == name) return std::string(e.description);
  }
  return "";
}

bool IsTheme(std::string_view name) { return registry().find(name) != registry().end(); }

const Theme& ThemeByName(std::string_view name) {
  auto it = registry().find(name);
  // Relies on "midnight" being a row of kEntries, otherwise the fallback find would return end.
  return it != registry().end() ? it->second : registry().find("midnight")->second;
}

const Theme& NextTheme(std::string_view name) {
  const auto& names = SortedThemeNames();
  auto it = std::find(names.begin(), names.end(), name);
  // An unknown name starts at index 0, and the last name wraps through the modulo. With the six
  // sorted names, "terminal" sits at index 5, so i is 6, and 6 % 6 gives 0, which is "gruvbox".
  size_t i = it == names.end() ? 0 : static_cast<size_t>(it - names.begin()) + 1;
  return ThemeByName(names[i % names.size()]);
}

}  // namespace kiv::ui
