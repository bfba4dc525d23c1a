// The command line: options, their parsing and the choice of run mode.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/options.h"
#include "markdown/options.h"
#include "sys/result.h"
#include "ui/help.h"

namespace kiv::cli {

struct options {
  std::vector<std::string> files;
  bool readStdin = false;
  bool showHelp = false;
  bool showVersion = false;
  bool browse = false;
  std::string exportFile;  // "export" is a keyword in C++
  bool print = false;
  std::string theme = "midnight";
  std::string vault;
  bool readOnly = false;
  bool noMouse = false;
  bool noMenu = false;
  bool zen = false;
  int startLine = 0;
  editor::Options editor;
  markdown::Options markdown;
};

enum class Mode { Help, Version, Headless, Stdin, Interactive };

// The base name of argv[0] without a final ".exe"; "kiv" when there is none.
std::string programName(std::span<const std::string> argv);

// args excludes the program path.
sys::Result<options> parseArgs(std::span<const std::string> args);

bool knownTheme(std::string_view name);

// The option list of --help, made from the parser's own table.
std::vector<ui::HelpOption> helpOptions();

// What an option takes after it, for the manual and the shell completions.
enum class OptionArg { None, Number, File, Folder, Theme };

// One row of the parser's table as the manual and the completions read it.
struct OptionInfo {
  std::vector<std::string> names;  // without dashes; the first is the usual one
  int listed = 0;                  // how many names --help shows; 0 when it leaves it out
  OptionArg arg = OptionArg::None;
  std::string valueName;           // "N", "FILE"; "" with no value
  long long lo = 0, hi = 0;        // the range of a number
  std::string help;
};

// Every option the parser knows, in the order of its table (--help's order,
// the less common ones last).
std::vector<OptionInfo> optionList();

Mode chooseMode(const options& o);

// "kiv 1.0.0 (rev) [linux/amd64, gcc 12.2.0]"
std::string versionLine();

}  // namespace kiv::cli
