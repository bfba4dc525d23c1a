// The built program, run as a user runs it: exit codes and what reaches
// standard output and standard error.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <re2/re2.h>

#include "support/process.h"

namespace kiv::testing {
namespace {

const std::string kTry = "Try \"kiv --help\" for the full list of options.\n";

TEST(Program, OptionErrorsExitTwo) {
  auto o = RunProgram({KIV_BINARY, "--line=0"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "kiv: option --line must be between 1 and 1073741824\n" + kTry);

  o = RunProgram({KIV_BINARY, "--help", "--nope"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "kiv: unknown option \"--nope\"\n" + kTry);
}

TEST(Program, HelpWinsOverVersion) {
  auto o = RunProgram({KIV_BINARY, "--version", "-h"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.rfind("kiv 1.0.0 — a full-screen markdown editor for the terminal\n\nUSAGE\n", 0), 0u);
  EXPECT_NE(o.out.find("\n  kiv [options] [file ...]\n"), std::string::npos);
  EXPECT_NE(o.out.find("\n  --wrap-column N            Wrap at N columns rather than the window width\n"),
            std::string::npos);
  EXPECT_NE(o.out.find("\n  gruvbox    dark · retro warm\n"), std::string::npos);
  EXPECT_NE(o.out.find("\n  CommonMark   headings (ATX and setext)"), std::string::npos);
  // Every line of the wrapped paragraphs fits in 78 columns.
  for (size_t i = 0, j; i < o.out.size(); i = j + 1) {
    j = o.out.find('\n', i);
    std::string line = o.out.substr(i, j - i);
    if (line.find("kiv edits") != std::string::npos || line.find("vault") != std::string::npos) {
      EXPECT_LE(line.size(), 78u) << line;
    }
  }
}

TEST(Program, VersionLine) {
  auto o = RunProgram({KIV_BINARY, "--version"});
  EXPECT_EQ(o.code, 0);
  EXPECT_TRUE(RE2::FullMatch(o.out, R"(kiv 1\.0\.0( \([0-9a-f]+\))? \[[a-z]+/[a-z0-9]+, [a-z]+ [0-9.]+\]\n)"))
      << o.out;
}

TEST(Program, HeadlessSourceErrors) {
  std::string dir = ::testing::TempDir();
  std::ofstream(dir + "/a.md") << "# A\n";
  std::ofstream(dir + "/b.md") << "# B\n";

  auto o = RunProgram({KIV_BINARY, "--print", dir + "/a.md", dir + "/b.md"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "kiv: only one file can be rendered at a time\n");
  EXPECT_EQ(o.out, "");

  o = RunProgram({KIV_BINARY, "--print", dir + "/missing.md"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "kiv: open " + dir + "/missing.md: no such file or directory\n");
}

// File names with terminal commands in them (a clipboard write, a bell)
// reach standard error marked, never raw, in every message that names them.
TEST(Program, HostileNamesAreMarkedInMessages) {
  std::string dir = ::testing::TempDir();
  if (dir.ends_with('/')) dir.pop_back();
  dir += "/hostile";
  mkdir(dir.c_str(), 0755);
  const std::string hostile = "n\x1b]52;c;RElS\x07\xc2\x9b\xff";
  const std::string shown = "n\\x1b]52;c;RElS\\x07\\xc2\\x9b\\xff";  // marked
  const std::string quoted = "n\\x1b]52;c;RElS\\a\\u009b\\xff";
  std::string folder = dir + "/" + hostile + "dir";
  mkdir(folder.c_str(), 0755);
  std::string fifo = dir + "/" + hostile + "fifo";
  mkfifo(fifo.c_str(), 0644);
  std::ofstream(dir + "/a.md") << "# A\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--print", folder}, "kiv: \"" + dir + "/" + quoted + "dir\" is a directory\n"},
      {{"--print", fifo}, "kiv: \"" + dir + "/" + quoted + "fifo\" is not a regular file\n"},
      {{"--print", dir + "/" + hostile}, "kiv: open " + dir + "/" + shown + ": no such file or directory\n"},
      {{"--export", dir + "/" + hostile + ".html", dir + "/a.md"}, "Wrote " + dir + "/" + shown + ".html\n"},
      {{"--" + hostile}, "kiv: unknown option \"--" + quoted + "\"\n" + kTry},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {KIV_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto o = RunProgram(args);
    EXPECT_EQ(o.err, c.err) << c.args[0];
    EXPECT_EQ(o.err.find_first_of("\x1b\x07"), std::string::npos);
  }
}

TEST(Program, HeadlessWithNothingToReadOnATerminal) {
  // /dev/tty is missing where no terminal is attached (CI); any character
  // device stands for the console here.
  auto o = RunProgram({KIV_BINARY, "--print"}, std::nullopt, "/dev/zero");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "kiv: no input file given\n");
}

// Names in dir that start with prefix.
std::vector<std::string> filesLike(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
    }
    closedir(d);
  }
  return out;
}

TEST(Program, StandardInputTemporaryFileIsRemovedOnEveryWayOut) {
  std::string dir = ::testing::TempDir() + "/stdin-tmp";
  mkdir(dir.c_str(), 0700);
  // Without a terminal to edit in, the editor cannot start: the temporary
  // file was written and must still be gone afterwards.
  auto o = RunProgram({KIV_BINARY, "-"}, std::string("# from a pipe\n"), "", "", {"TMPDIR=" + dir});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err.rfind("kiv: ", 0), 0u) << o.err;
  EXPECT_TRUE(filesLike(dir, "kiv-stdin-").empty());
}

TEST(Program, OversizedStandardInputIsRefused) {
  std::string big(134217729, 'a');
  auto o = RunProgram({KIV_BINARY, "-"}, big);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "kiv: cannot read standard input: input exceeds the 128.0 MB limit\n");
}

}  // namespace
}  // namespace kiv::testing
