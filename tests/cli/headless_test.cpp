// Print, export and browse, run as a user runs them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/helpers.h"
#include "support/process.h"

namespace kiv::testing {
namespace {

std::string freshDir(const std::string& name) {
  std::string dir = FreshDir("headless-" + name);
  std::filesystem::create_directory(dir + "/bin");
  return dir;
}

// A browser opener that writes down its arguments (renamed into place, so a
// file that exists is complete).
void fakeOpener(const std::string& dir) {
  std::string script = dir + "/bin/xdg-open";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir << "/opened.tmp' && mv '" << dir
                        << "/opened.tmp' '" << dir << "/opened'\n";
  ::chmod(script.c_str(), 0755);
}

// kiv with the search path set to dir/bin first (env replaces PATH rather
// than adding a second one).
std::vector<std::string> withPath(const std::string& path, std::vector<std::string> args) {
  args.insert(args.begin(), {"/usr/bin/env", "PATH=" + path, KIV_BINARY});
  return args;
}

TEST(Headless, PrintWritesOnlyThePage) {
  std::string dir = freshDir("print");
  std::ofstream(dir + "/notes.md") << "# Notes\n\n## Part\n\n<b>raw</b> and *em*\n";
  auto o = RunProgram({KIV_BINARY, "--print", dir + "/notes.md"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_TRUE(o.out.ends_with("</html>\n"));
  EXPECT_NE(o.out.find("<title>Notes</title>"), std::string::npos);
  // The page names the document, never the folders it lies in.
  EXPECT_NE(o.out.find("<span class=\"doc-path\">notes.md</span>"), std::string::npos);
  EXPECT_EQ(o.out.find(dir), std::string::npos);
  EXPECT_NE(o.out.find("<b>raw</b> and <em>em</em>"), std::string::npos);

  // The parser switches reach the page.
  o = RunProgram({KIV_BINARY, "--stdout", "--no-html", dir + "/notes.md"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("&lt;b&gt;raw&lt;/b&gt;"), std::string::npos);

  // Standard input has no path; a lone dash wins over a file name.
  o = RunProgram({KIV_BINARY, "--print", "-", dir + "/notes.md"}, std::string("just text\n"));
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("<title>Untitled</title>"), std::string::npos);
  EXPECT_NE(o.out.find("<span class=\"doc-path\">untitled</span>"), std::string::npos);
}

// Inside a vault the page shows the path from the vault's folder: the one
// found by its marker folder, or the one --vault names.
TEST(Headless, PageNamesTheDocumentWithinItsVault) {
  std::string dir = freshDir("vaultpath");
  std::filesystem::create_directories(dir + "/vault/.obsidian");
  std::filesystem::create_directories(dir + "/vault/sub/deeper");
  std::ofstream(dir + "/vault/sub/deeper/n.md") << "# N\n";
  auto o = RunProgram({KIV_BINARY, "--print", dir + "/vault/sub/deeper/n.md"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("<span class=\"doc-path\">sub/deeper/n.md</span>"), std::string::npos);
  o = RunProgram({KIV_BINARY, "--print", "--vault", dir + "/vault/sub", dir + "/vault/sub/deeper/n.md"});
  EXPECT_NE(o.out.find("<span class=\"doc-path\">deeper/n.md</span>"), std::string::npos);
  EXPECT_EQ(o.out.find(dir), std::string::npos);
}

TEST(Headless, PrintWinsOverBrowse) {
  std::string dir = freshDir("printbrowse");
  fakeOpener(dir);
  std::ofstream(dir + "/a.md") << "a\n";
  auto o = RunProgram(withPath(dir + "/bin:/usr/bin:/bin", {"--browse", "--print", dir + "/a.md"}));
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(::access((dir + "/.a.kiv-preview.html").c_str(), F_OK), 0);
}

TEST(Headless, FailedWriteToStandardOutputIsAnError) {
  std::string dir = freshDir("full");
  std::ofstream(dir + "/a.md") << "# A\n";
  auto o = RunProgram({KIV_BINARY, "--print", dir + "/a.md"}, std::nullopt, "", "/dev/full");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "kiv: cannot write to standard output: no space left on device\n");

  // A reader that went away: far more than a pipe holds, into a closed pipe.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "Some words of a paragraph number " + std::to_string(i) + ".\n\n";
  std::ofstream(dir + "/big.md") << big;
  o = RunProgram({"/bin/bash", "-c", "\"$0\" --print \"$1\" 2>\"$2\" | exit 0; echo ${PIPESTATUS[0]}", KIV_BINARY,
                  dir + "/big.md", dir + "/err"});
  EXPECT_EQ(o.out, "1\n");
  EXPECT_EQ(Slurp(dir + "/err"), "kiv: cannot write to standard output: broken pipe\n");
}

TEST(Headless, ExportCreatesFoldersAndSaysWhereItWrote) {
  std::string dir = freshDir("export");
  std::ofstream(dir + "/notes.md") << "# Exported\n";
  auto o = RunProgram({KIV_BINARY, "--export", dir + "/out/sub/page.html", dir + "/notes.md"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Wrote " + dir + "/out/sub/page.html\n");
  EXPECT_NE(Slurp(dir + "/out/sub/page.html").find("<title>Exported</title>"), std::string::npos);

  // A relative output comes back absolute.
  o = RunProgram({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" --export=rel.html notes.md", KIV_BINARY, dir});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "Wrote " + dir + "/rel.html\n");
  EXPECT_NE(Slurp(dir + "/rel.html").find("<title>Exported</title>"), std::string::npos);
}

TEST(Headless, ExportOntoTheSourceIsRefused) {
  std::string dir = freshDir("self");
  std::ofstream(dir + "/notes.md") << "# Keep me\n";
  auto o = RunProgram({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" --export notes.md notes.md", KIV_BINARY, dir});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "kiv: will not overwrite the document being exported: notes.md\n");
  EXPECT_EQ(Slurp(dir + "/notes.md"), "# Keep me\n");
}

TEST(Headless, ExportErrorsAreReported) {
  std::string dir = freshDir("exporterr");
  std::ofstream(dir + "/notes.md") << "x\n";
  std::ofstream(dir + "/file") << "x\n";
  auto o = RunProgram({KIV_BINARY, "--export", dir + "/file/page.html", dir + "/notes.md"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "kiv: mkdir " + dir + "/file: not a directory\n");
}

TEST(Headless, BrowseOpensThePreviewBesideTheDocument) {
  std::string dir = freshDir("browse");
  fakeOpener(dir);
  std::string doc = dir + "/my notes.md";
  std::ofstream(doc) << "# Browsed\n";
  // A link planted at the preview's name is replaced, never followed.
  std::ofstream(dir + "/victim") << "keep";
  ASSERT_EQ(::symlink((dir + "/victim").c_str(), (dir + "/.my notes.kiv-preview.html").c_str()), 0);

  auto o = RunProgram(withPath(dir + "/bin:/usr/bin:/bin", {"--preview", doc}));
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "");
  std::string preview = dir + "/.my notes.kiv-preview.html";
  EXPECT_EQ(o.err, "Opened " + preview + "\n");
  ASSERT_TRUE(WaitForFile(dir + "/opened"));
  EXPECT_EQ(Slurp(dir + "/opened"), "file://" + dir + "/.my%20notes.kiv-preview.html\n");
  EXPECT_EQ(Slurp(dir + "/victim"), "keep");
  EXPECT_NE(Slurp(preview).find("<title>Browsed</title>"), std::string::npos);
}

TEST(Headless, BrowseWithExportOnlyExports) {
  std::string dir = freshDir("browseexport");
  fakeOpener(dir);
  std::ofstream(dir + "/a.md") << "a\n";
  auto o = RunProgram(withPath(dir + "/bin:/usr/bin:/bin", {"--browse", "--export", dir + "/a.html", dir + "/a.md"}));
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "Wrote " + dir + "/a.html\n");
  ::usleep(200000);
  EXPECT_NE(::access((dir + "/opened").c_str(), F_OK), 0);
}

TEST(Headless, BrowseWithoutAnOpenerKeepsThePage) {
  std::string dir = freshDir("noopener");
  std::ofstream(dir + "/a.md") << "a\n";
  auto o = RunProgram(withPath(dir + "/bin", {"--browse", dir + "/a.md"}));
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "kiv: Could not open a browser: exec xdg-open: no such file or directory; the page is " + dir +
                       "/.a.kiv-preview.html\n");
  EXPECT_EQ(::access((dir + "/.a.kiv-preview.html").c_str(), F_OK), 0);
}

// An opener that finds no browser answers so at once, as xdg-open does on a
// machine without one: that is a failure, not "Opened".
TEST(Headless, BrowseWhenTheOpenerFindsNoBrowserFails) {
  std::string dir = freshDir("nobrowser");
  WriteScript(dir + "/bin/xdg-open", "echo 'xdg-open: no method available for opening' >&2\nexit 3\n");
  std::ofstream(dir + "/a.md") << "a\n";
  auto o = RunProgram(withPath(dir + "/bin:/usr/bin:/bin", {"--browse", dir + "/a.md"}));
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "kiv: Could not open a browser: xdg-open failed with exit status 3; the page is " + dir +
                       "/.a.kiv-preview.html\n");
  EXPECT_NE(Slurp(dir + "/.a.kiv-preview.html").find("<p>a</p>"), std::string::npos);
}

}  // namespace
}  // namespace kiv::testing
