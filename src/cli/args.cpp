/*
 * Turns command-line arguments into options and describes those options for help and the manual.
 * One table of OptionSpec entries gives each option its names, value kind, number range and an
 * apply callback. parseArgs looks names up in that table and takes a value from after "=" or from
 * the next argument. It checks numbers and themes, then calls apply in argument order, so later
 * options override earlier ones. helpOptions and optionList read the same table, chooseMode picks
 * what to run, and versionLine reports the build.
 */
#include "cli/args.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <functional>

#include "sys/quote.h"
#include "ui/theme.h"
#include "ui/version.h"

#ifndef KIV_REVISION
// versionLine adds a revision only when this is non-empty.
#define KIV_REVISION ""
#endif

namespace kiv::cli {

namespace {

constexpr const char* kBuildRevision = KIV_REVISION;

// Chosen at compile time from the target's predefined macros.
constexpr std::string_view buildOS() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "unknown";
#endif
}

constexpr std::string_view buildArch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

std::string compilerVersion() {
#if defined(__clang__)
  return fmt::format("clang {}.{}.{}", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return fmt::format("gcc {}.{}.{}", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
  return fmt::format("msvc {}", _MSC_VER);
#else
  return "unknown compiler";
#endif
}

// An optional sign and decimal digits, nothing else; anything else, or a value
// beyond 64 bits, is not a number.
bool parseNumber(std::string_view s, long long& out) {
  std::string_view digits = s;
  // The sign is removed before the digit check, so "+5" and "-5" pass while "5-", "0x10" and " 5"
  // fail.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  bool neg = s.front() == '-';
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) return false;
  // Both signs share the limit INT64_MAX, so the magnitude must fit a signed 64-bit value.
  if (v > static_cast<unsigned long long>(INT64_MAX)) return false;
  out = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
  return true;
}

// None takes no argument; Text and Number take one, from after "=" or from the next argument.
enum class Value { None, Text, Number };

struct OptionSpec {
  std::vector<std::string_view> names;  // the ones --help lists first
  Value value;
  // Inclusive bounds, checked only for Number options.
  long long lo = 0, hi = 0;
  // Called with the options, the text value and the parsed number, which is 0 for options that are
  // not numbers.
  std::function<void(options&, const std::string&, long long)> apply;
  // What --help says; an option it does not show (listed 0) still has its
  // line in the manual.
  int listed = 0;                // how many of the names it shows
  std::string_view valueName;    // "N", "FILE"
  std::string_view help;
};

void noObsidian(markdown::Options& m) {
  // Only these six extensions go off; the other markdown settings stay as they were.
  m.Wikilinks = m.Tags = m.Highlight = m.Callouts = m.Comments = m.BlockIDs = false;
}

// In the order --help lists them; the unlisted ones come last.
const std::vector<OptionSpec>& optionTable() {
  // findOption returns the first entry holding a name, and help lists entries in this order;
  // listed 2 shows "-h, --help", 1 shows only the first name and 0 hides the entry.
  static const std::vector<OptionSpec> table = {
      {{"h", "help"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.showHelp = true; }, 2, "",
       "Show this help and exit"},
      {{"v", "version"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.showVersion = true; }, 2, "",
       "Show the version and exit"},
      {{"browse", "preview"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.browse = true; }, 1, "",
       "Render the file to HTML, open a browser, and exit"},
      {{"export"}, Value::Text, 0, 0, [](options& o, const std::string& v, auto) { o.exportFile = v; }, 1, "FILE",
       "Render to FILE as HTML and exit"},
      {{"print", "stdout"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.print = true; }, 1, "",
       "Write the rendered HTML to standard output and exit"},
      {{"theme"}, Value::Text, 0, 0, [](options& o, const std::string& v, auto) { o.theme = v; }, 1, "NAME",
       "Colour theme to start with"},
      {{"vault"}, Value::Text, 0, 0, [](options& o, const std::string& v, auto) { o.vault = v; }, 1, "DIR",
       "Folder to index for the graph and backlinks"},
      {{"read-only", "readonly"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.readOnly = true; }, 1, "",
       "Open documents without allowing edits"},
      {{"no-mouse"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.noMouse = true; }, 1, "",
       "Do not capture the mouse"},
      {{"no-menu"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.noMenu = true; }, 1, "",
       "Start with the menu bar hidden"},
      {{"zen"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.zen = true; }, 1, "",
       "Start in zen mode with no chrome at all"},
      {{"no-wrap", "nowrap"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.editor.Wrap = false; }, 1, "",
       "Start with word wrap off"},
      {{"wrap-column"}, Value::Number, 20, 500,
       [](options& o, auto&, long long n) {
         // Setting a width also turns wrapping on, so "--no-wrap --wrap-column 80" leaves wrap on,
         // while the reverse order turns it off.
         o.editor.WrapColumn = static_cast<int>(n);
         o.editor.Wrap = true;
       },
       1, "N", "Wrap at N columns rather than the window width"},
      {{"no-line-numbers"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.editor.LineNumbers = false; }, 1, "",
       "Start with the line number gutter hidden"},
      {{"tab-width"}, Value::Number, 1, 16,
       [](options& o, auto&, long long n) { o.editor.TabWidth = static_cast<int>(n); }, 1, "N",
       "Columns per tab stop (default 4)"},
      {{"tabs"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.editor.UseSpaces = false; }, 1, "",
       "Indent with tab characters rather than spaces"},
      {{"line", "goto"}, Value::Number, 1, 1073741824,
       [](options& o, auto&, long long n) { o.startLine = static_cast<int>(n); }, 1, "N",
       "Put the cursor on line N of the first file"},
      {{"strict", "commonmark"}, Value::None, 0, 0,
       [](options& o, auto&, auto) { o.markdown = markdown::StrictOptions(); }, 1, "",
       "Parse strict CommonMark, with no extensions"},
      {{"no-obsidian"}, Value::None, 0, 0, [](options& o, auto&, auto) { noObsidian(o.markdown); }, 1, "",
       "Disable only the Obsidian extensions"},
      {{"hard-breaks"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.markdown.HardBreaks = true; }, 1, "",
       "Treat every newline inside a paragraph as a line break"},
      {{"spaces"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.editor.UseSpaces = true; }, 0, "",
       "Indent with spaces (the default)"},
      {{"no-html"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.markdown.AllowHTML = false; }, 0, "",
       "Escape raw HTML rather than pass it through"},
      {{"typewriter"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.editor.TypewriterMode = true; }, 0, "",
       "Keep the cursor line in the middle of the window"},
      {{"whitespace"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.editor.ShowWhitespace = true; }, 0, "",
       "Show spaces and tabs"},
      {{"line-numbers"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.editor.LineNumbers = true; }, 0, "",
       "Show the line number gutter (the default)"},
      {{"no-auto-list"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.editor.AutoList = false; }, 0, "",
       "Do not continue lists when Enter is pressed"},
      {{"no-auto-pair"}, Value::None, 0, 0, [](options& o, auto&, auto) { o.editor.AutoPair = false; }, 0, "",
       "Do not close brackets and quotes as they are typed"},
  };
  return table;
}

const OptionSpec* findOption(std::string_view name) {
  for (const OptionSpec& opt : optionTable()) {
    // Names are stored without dashes; since parseArgs strips every leading dash, "-help", "--h"
    // and "---version" all find their entries.
    if (std::find(opt.names.begin(), opt.names.end(), name) != opt.names.end()) return &opt;
  }
  return nullptr;
}

}  // namespace

std::string programName(std::span<const std::string> argv) {
  // Without argv[0] the name falls back to "kiv".
  if (argv.empty()) return "kiv";
  std::string_view p = argv.front();
  auto sep = p.find_last_of("/\\");
  // Either slash counts as a separator and ".exe" is dropped: "bin\kiv.exe" gives "kiv".
  if (sep != std::string_view::npos) p.remove_prefix(sep + 1);
  if (p.size() >= 4 && p.substr(p.size() - 4) == ".exe") p.remove_suffix(4);
  return std::string(p);
}

bool knownTheme(std::string_view name) { return ui::IsTheme(name); }

std::vector<ui::HelpOption> helpOptions() {
  std::vector<ui::HelpOption> out;
  for (const OptionSpec& opt : optionTable()) {
    if (opt.listed == 0) continue;
    std::string names;
    for (int i = 0; i < opt.listed && i < static_cast<int>(opt.names.size()); i++) {
      if (!names.empty()) names += ", ";
      // One-letter names take one dash, others two; with its value name, export shows as "--export
      // FILE".
      names += opt.names[static_cast<size_t>(i)].size() == 1 ? "-" : "--";
      names += opt.names[static_cast<size_t>(i)];
    }
    if (!opt.valueName.empty()) names += fmt::format(" {}", opt.valueName);
    out.push_back({names, std::string(opt.help)});
  }
  // Not an option but a file name the parser knows.
  out.push_back({"-", "Read the document from standard input"});
  return out;
}

std::vector<OptionInfo> optionList() {
  std::vector<OptionInfo> out;
  for (const OptionSpec& opt : optionTable()) {
    OptionInfo info;
    // Every entry is included, unlisted ones too.
    for (std::string_view n : opt.names) info.names.emplace_back(n);
    info.listed = opt.listed;
    if (opt.value == Value::Number) info.arg = OptionArg::Number;
    // The parser checks a theme by name; a folder is named DIR.
    else if (opt.value == Value::Text) info.arg = opt.names.front() == "theme" ? OptionArg::Theme
                                                  : opt.valueName == "DIR"     ? OptionArg::Folder
                                                                               : OptionArg::File;
    info.valueName = opt.valueName;
    info.lo = opt.lo;
    info.hi = opt.hi;
    info.help = opt.help;
    out.push_back(std::move(info));
  }
  return out;
}

sys::Result<options> parseArgs(std::span<const std::string> args) {
  options o;
  bool endOfOptions = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-" means standard input even after "--"; an empty argument and anything not starting with
    // '-' is a file name.
    if (endOfOptions || arg == "-" || arg.empty() || arg[0] != '-') {
      if (arg == "-") o.readStdin = true;
      else o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      endOfOptions = true;
      continue;
    }
    std::string namePart = arg;
    std::string inlineValue;
    bool hasInline = false;
    // Only the first "=" splits: "--export=a=b.html" names export with value "a=b.html".
    if (auto eq = arg.find('='); eq != std::string::npos && eq >= 1) {
      namePart = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
      hasInline = true;
    }
    // All leading dashes are stripped; "--" alone was handled above, and an argument of dashes
    // only, such as "---", leaves an empty name and is unknown.
    std::string name = namePart.substr(namePart.find_first_not_of('-') == std::string::npos
                                           ? namePart.size()
                                           : namePart.find_first_not_of('-'));
    const OptionSpec* opt = name.empty() ? nullptr : findOption(name);
    if (!opt) return sys::Error(fmt::format("unknown option {}", sys::Quote(arg)));

    std::string value;
    long long number = 0;
    if (opt->value != Value::None) {
      if (hasInline) {
        value = inlineValue;
      } else if (i + 1 < args.size()) {
        // The next argument is taken even if it starts with a dash: "--export --zen" exports to a
        // file named "--zen".
        value = args[++i];
      } else {
        return sys::Error(fmt::format("option --{} needs a value", name));
      }
      if (opt->value == Value::Number) {
        if (!parseNumber(value, number)) {
          return sys::Error(fmt::format("option --{} needs a number, not {}", name, sys::Quote(value)));
        }
        // The range check comes before apply casts the number to int, so those casts stay within
        // each option's range.
        if (number < opt->lo || number > opt->hi) {
          return sys::Error(fmt::format("option --{} must be between {} and {}", name, opt->lo, opt->hi));
        }
      }
      // Only the option named theme is checked against the theme list; the error lists the names
      // from ui::SortedThemeNames.
      if (name == "theme" && !knownTheme(value)) {
        return sys::Error(fmt::format("unknown theme {}; available themes are {}", sys::Quote(value),
                                      fmt::join(ui::SortedThemeNames(), ", ")));
      }
    }
    opt->apply(o, value, number);
  }
  // Checked after all arguments, so the order of the two does not matter.
  if (o.print && !o.exportFile.empty()) {
    return sys::Error("--print and --export cannot be used together");
  }
  return o;
}

Mode chooseMode(const options& o) {
  // The order sets precedence: "--help --print" shows help, and a headless option wins over
  // reading standard input.
  if (o.showHelp) return Mode::Help;
  if (o.showVersion) return Mode::Version;
  if (o.browse || o.print || !o.exportFile.empty()) return Mode::Headless;
  if (o.readStdin) return Mode::Stdin;
  return Mode::Interactive;
}

std::string versionLine() {
  std::string version = ui::Version;
  if (*kBuildRevision) version += fmt::format(" ({})", kBuildRevision);
  // The result has the shape "kiv <version> (<revision>) [linux/amd64, <compiler>]" followed by a
  // newline.
  return fmt::format("kiv {} [{}/{}, {}]\n", version, buildOS(), buildArch(), compilerVersion());
}

}  // namespace kiv::cli
