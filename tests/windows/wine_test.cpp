// The Windows program under Wine: the command line, the headless modes
// against the Linux build's output, the file layer's own check program, and
// the editor in tmux. Wine shows the screen only roughly, so the editor is
// judged by what it saves and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "e2e/tmux.h"
#include "support/helpers.h"
#include "support/process.h"

namespace kiv::testing {
namespace {

namespace fs = std::filesystem;

const std::string kExe = KIV_WINDOWS_BUILD "/kiv.exe";
const std::string kFileCheck = KIV_WINDOWS_BUILD "/kiv_file_check.exe";
const std::vector<std::string> kWineEnv = {"WINEPREFIX=" KIV_WINEPREFIX, "WINEDEBUG=-all"};

class Wine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kExe)) GTEST_SKIP() << kExe << " is not built (scripts/check-windows.sh builds it)";
  }
};

// Runs kiv.exe under Wine in cwd; inPath, when given, is its standard input.
Output wine(std::vector<std::string> args, const std::string& cwd = ".", const std::string& inPath = "") {
  args.insert(args.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec wine \"$@\"", cwd, kExe});
  return RunProgram(args, std::nullopt, inPath, "", kWineEnv);
}

// The same with the Linux build.
Output native(std::vector<std::string> args, const std::string& cwd = ".", const std::string& inPath = "") {
  args.insert(args.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", cwd, KIV_LINUX_BINARY});
  return RunProgram(args, std::nullopt, inPath);
}

// The page without what rightly differs between runs and systems: the
// document's path and the time it was rendered.
std::string comparable(std::string page) {
  page = std::regex_replace(page, std::regex("<span class=\"doc-path\">[^<]*</span>"), "<span class=\"doc-path\"></span>");
  return std::regex_replace(page, std::regex("<span>rendered [^<]*</span>"), "<span>rendered</span>");
}

TEST_F(Wine, VersionHelpAndOptionErrors) {
  Output v = wine({"--version"});
  EXPECT_EQ(v.code, 0);
  EXPECT_TRUE(std::regex_match(v.out, std::regex(R"(kiv 1\.0\.0( \([0-9a-f]+\))? \[windows/amd64, gcc [0-9.]+\]\n)")))
      << v.out;

  Output h = wine({"--help"});
  EXPECT_EQ(h.code, 0);
  EXPECT_EQ(h.out, native({"--help"}).out);  // the same text, no CR LF added

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"--tab-width", "99"}, {"--theme=n\xC3\xB6pe"}, {"--print", "--export", "x.html"}}) {
    Output w = wine(args), l = native(args);
    EXPECT_EQ(w.code, 2) << args[0];
    EXPECT_EQ(w.err, l.err);
    EXPECT_EQ(w.out, "");
  }
}

TEST_F(Wine, PrintAndExportEqualTheLinuxBuild) {
  std::string dir = FreshDir("wine-export");
  // A name beyond the ANSI code page arrives whole.
  std::string named = dir + "/n\xC3\xA4me \xE2\x98\x83.md";
  writeFile(named, "# Caf\xC3\xA9 \xE2\x98\x83\r\n\r\n| a | b |\r\n|---|---|\r\n| 1 | $x^2$ |\r\n");
  for (const std::string& src : {std::string(KIV_SOURCE_DIR) + "/examples/welcome.md",
                                 std::string(KIV_SOURCE_DIR) + "/tests/browser/page.md", named}) {
    Output w = wine({"--print", src});
    Output l = native({"--print", src});
    ASSERT_EQ(w.code, 0) << src << ": " << w.err;
    ASSERT_EQ(l.code, 0) << src << ": " << l.err;
    // Standard output is binary: no CR added before line feeds.
    EXPECT_EQ(std::count(w.out.begin(), w.out.end(), '\r'), std::count(l.out.begin(), l.out.end(), '\r')) << src;
    EXPECT_TRUE(comparable(w.out) == comparable(l.out)) << src << ": the pages differ";

    Output e = wine({"--export", "out.html", src}, dir);
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.err.find("Wrote "), std::string::npos) << e.err;
    EXPECT_TRUE(comparable(Slurp(dir + "/out.html")) == comparable(l.out)) << src << ": the exported page differs";
  }
  // Standard input is a document too, its bytes kept as they are.
  writeFile(dir + "/in.md", "# CR LF\r\n\r\ntext\r\n");
  Output s = wine({"--print"}, dir, dir + "/in.md");
  EXPECT_EQ(s.code, 0) << s.err;
  EXPECT_TRUE(comparable(s.out) == comparable(native({"--print"}, dir, dir + "/in.md").out));
}

TEST_F(Wine, FailuresGiveTheLinuxMessagesAndCodes) {
  std::string dir = FreshDir("wine-fail");
  fs::create_directories(dir + "/folder");
  // One byte over the editor's limit; sparse, so it costs nothing.
  writeFile(dir + "/big.md", "");
  fs::resize_file(dir + "/big.md", (uintmax_t{128} << 20) + 1);
  struct Case {
    std::vector<std::string> args;
    std::string in;
  } cases[] = {
      {{"--print", "missing.md"}, ""},
      {{"--print", "n\xC3\xA4me \xE2\x98\x83.md"}, ""},
      {{"--print", "folder"}, ""},
      {{"--print", "a.md", "b.md"}, ""},
      {{"-"}, dir + "/big.md"},
  };
  for (const Case& c : cases) {
    Output w = wine(c.args, dir, c.in), l = native(c.args, dir, c.in);
    EXPECT_EQ(w.code, 1) << c.args.back() << ": " << w.err;
    EXPECT_EQ(l.code, 1) << c.args.back() << ": " << l.err;
    EXPECT_EQ(w.err, l.err) << c.args.back();
    EXPECT_EQ(w.out, "");
  }
}

TEST_F(Wine, FileLayerRoundTrips) {
  if (!fs::exists(kFileCheck)) GTEST_SKIP() << kFileCheck << " is not built";
  std::string dir = FreshDir("wine-files");
  Output o = RunProgram({"/usr/bin/env", "wine", kFileCheck, dir}, std::nullopt, "", "", kWineEnv);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "ok\n") << o.err;
  // The names reached the disk as the characters they were.
  std::string folder = dir + "/Notizen \xC3\xBC \xE6\x96\x87";
  EXPECT_EQ(Slurp(folder + "/na\xC3\xAFve \xE2\x98\x83.md"), "\xEF\xBB\xBF# Caf\xC3\xA9\r\n\r\nline two \xE2\x80\x93 end\r\n");
}

// Polls a file until it holds want; false after 20 seconds.
bool waitForText(const std::string& path, const std::string& want) {
  for (int i = 0; i < 500; ++i) {
    if (Slurp(path) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return false;
}

TEST_F(Wine, EditorTypesSavesAndAsksBeforeQuitting) {
  if (capture("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  writeFile(dir / "notes.md", "hello world\r\n");
  Tmux t(dir.path, "notes.md");
  // The status line's position shows once the editor reads keys (the file's
  // name alone can be the command line Wine echoes before kiv.exe starts).
  ASSERT_TRUE(t.waitFor("Ln 1/1", true, 30000)) << t.screen();
  t.type("Typed ");
  t.keys({"C-s"});
  ASSERT_TRUE(waitForText(dir / "notes.md", "Typed hello world\r\n")) << Slurp(dir / "notes.md");

  // Keys are handled in order, so each answer reaches the question asked
  // just before it; Wine's screen is too rough to wait for the question.
  t.type("more ");
  t.keys({"C-q"});
  t.type("c");  // Cancel: the editor stays and the text is still there to save
  t.keys({"C-s"});
  ASSERT_TRUE(waitForText(dir / "notes.md", "Typed more hello world\r\n")) << Slurp(dir / "notes.md");
  EXPECT_TRUE(t.running());

  t.type("lost ");
  t.keys({"C-q"});
  t.type("d");  // Discard: it ends and the file keeps what was saved
  ASSERT_EQ(t.waitExit(30000), 0) << t.err();
  EXPECT_EQ(Slurp(dir / "notes.md"), "Typed more hello world\r\n");
  // Wine's console host owns the terminal and puts it back as it ends, a
  // moment after kiv.exe did.
  std::string tty = t.run("display-message -p '#{pane_tty}'");
  tty.erase(tty.find_last_not_of('\n') + 1);
  std::string now;
  for (int i = 0; i < 250 && now != t.sttyBefore(); ++i) {
    now = capture("stty -g < " + tty);
    if (now != t.sttyBefore()) std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  EXPECT_EQ(now, t.sttyBefore());
}

}  // namespace
}  // namespace kiv::testing
