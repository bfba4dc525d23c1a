// Ending the editor by signals while it holds unsaved text: whatever comes
// after the first request to end, the text is kept whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/tmux.h"

namespace kiv::testing {
namespace {

class RecoveryE2E : public TmuxTest {};

namespace fs = std::filesystem;

// The recovery files kept for the document called name in dir.
std::vector<std::string> recoveryFiles(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.find(name + ".recovered-") != std::string::npos) found.push_back(e.path().string());
  }
  return found;
}

// Closing a terminal sends its hang-up twice; two requests to end 150 ms
// apart used to kill the editor half-way through writing a large document's
// recovery file.
TEST_F(RecoveryE2E, SecondSignalWaitsForTheRecoveryFiles) {
  TempDir d;
  std::string text;
  for (int i = 0; i < 1600000; ++i) text += "line " + std::to_string(i) + " of a large document, kept\n";
  writeFile(d / "big.md", text);
  Tmux t(d.path, "big.md");
  ASSERT_TRUE(t.waitFor("line 1 of a large", true, 60000)) << t.screen();
  t.type("X");
  ASSERT_TRUE(t.waitFor("Xline 0 of a large", true, 60000)) << t.screen();
  int pid = t.pid();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  kill(pid, SIGTERM);
  int rc = t.waitExit(120000);
  ASSERT_NE(rc, -1) << t.screen();
  EXPECT_EQ(rc, 1) << "ended by the second signal? " << t.err();
  EXPECT_EQ(t.sttyBefore(), t.sttyAfter());
  auto found = recoveryFiles(d.path, "big.md");
  ASSERT_EQ(found.size(), 1u) << t.err();
  std::string kept = readFile(found[0]);
  EXPECT_EQ(kept.size(), text.size() + 1);
  EXPECT_TRUE(kept == "X" + text) << "the recovery file is not the whole text";
  EXPECT_NE(t.err().find(found[0]), std::string::npos) << t.err();
  EXPECT_EQ(readFile(d / "big.md"), text);
}

// SIGQUIT is a request to end like the others, not a crash that drops the
// text.
TEST_F(RecoveryE2E, QuitSignalKeepsTheText) {
  TempDir d;
  writeFile(d / "a.md", "saved\n");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("saved"));
  t.type("kept ");
  ASSERT_TRUE(t.waitFor("kept saved"));
  ASSERT_EQ(kill(t.pid(), SIGQUIT), 0);
  EXPECT_EQ(t.waitExit(), 1) << t.err();
  EXPECT_NE(t.err().find("kiv: ended by signal " + std::to_string(SIGQUIT)), std::string::npos) << t.err();
  EXPECT_EQ(t.sttyBefore(), t.sttyAfter());
  EXPECT_FALSE(t.alternateScreen());
  auto found = recoveryFiles(d.path, "a.md");
  ASSERT_EQ(found.size(), 1u) << t.err();
  EXPECT_EQ(readFile(found[0]), "kept saved\n");
}

// A kill gives no chance to write anything on the way out: the copy made
// while typing paused is what brings the text back.
TEST_F(RecoveryE2E, KillWhileTypingThenRecover) {
  TempDir d;
  writeFile(d / "a.md", "saved\n");
  {
    Tmux t(d.path, "a.md");
    ASSERT_TRUE(t.waitFor("saved"));
    t.type("typed ");
    ASSERT_TRUE(t.waitFor("typed saved"));
    ASSERT_TRUE(waitUntil([&] {
      auto f = recoveryFiles(d.path, "a.md");
      return f.size() == 1 && readFile(f[0]) == "typed saved\n";
    })) << "no recovery copy while typing paused";
    ASSERT_EQ(kill(t.pid(), SIGKILL), 0);
    ASSERT_NE(t.waitExit(), -1);
  }
  fs::remove(d / ".kiv.rc");
  Tmux t(d.path, "a.md");
  ASSERT_TRUE(t.waitFor("Recover unsaved changes from")) << t.screen();
  t.keys({"Enter"});  // Recover comes first
  ASSERT_TRUE(t.waitFor("Recovered a.md")) << t.screen();
  EXPECT_TRUE(t.waitFor("typed saved"));
  EXPECT_TRUE(t.waitFor("a.md \u25cf")) << "not shown as modified: " << t.screen();
  EXPECT_EQ(readFile(d / "a.md"), "saved\n");
  t.keys({"C-s"});
  ASSERT_TRUE(t.waitFor("Saved a.md")) << t.screen();
  EXPECT_EQ(readFile(d / "a.md"), "typed saved\n");
  EXPECT_TRUE(waitUntil([&] { return recoveryFiles(d.path, "a.md").empty(); }));
  t.keys({"C-q"});
  EXPECT_EQ(t.waitExit(), 0) << t.screen() << t.err();
}

// The temporary folder the editors a test starts use, in place of the
// shared one (the tmux server takes the environment as it starts).
struct PrivateTemp {
  std::string dir;
  explicit PrivateTemp(const std::string& d) : dir(d) {
    fs::create_directory(dir);
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~PrivateTemp() { ::unsetenv("TMPDIR"); }
};

// Types into an untitled document (a new one, or text read from standard
// input), kills the editor once the copy is down, and recovers the text in
// a bare start.
TEST_F(RecoveryE2E, UntitledTextIsOfferedAfterAKill) {
  struct Case {
    const char* args;
    const char* typed;
    const char* expect;
  };
  for (const Case& c : {Case{"", "draft text", "draft text"}, Case{"- < piped.md", "typed ", "typed from a pipe"}}) {
    SCOPED_TRACE(c.args);
    TempDir d;
    PrivateTemp tmp(d / "tmp");
    writeFile(d / "piped.md", "from a pipe\n");
    {
      Tmux t(d.path, c.args);
      ASSERT_TRUE(t.waitFor("untitled.md")) << t.screen();
      t.type(c.typed);
      ASSERT_TRUE(t.waitFor(c.expect)) << t.screen();
      ASSERT_TRUE(waitUntil([&] {
        auto f = recoveryFiles(d.path, ".untitled.md");
        return f.size() == 1 && readFile(f[0]) == std::string(c.expect) + "\n";
      })) << "no recovery copy";
      ASSERT_EQ(kill(t.pid(), SIGKILL), 0);
      ASSERT_NE(t.waitExit(), -1);
    }
    fs::remove(d / ".kiv.rc");
    Tmux t(d.path, "");
    ASSERT_TRUE(t.waitFor("Recover unsaved text of an untitled document from")) << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(t.waitFor("Recovered an untitled document")) << t.screen();
    EXPECT_TRUE(t.waitFor(c.expect)) << t.screen();
    EXPECT_TRUE(t.waitFor("untitled.md \u25cf")) << "not shown as modified: " << t.screen();
    // The text lives on under this run's copy; the old one is gone.
    EXPECT_TRUE(waitUntil([&] {
      auto f = recoveryFiles(d.path, ".untitled.md");
      return f.size() == 1 && f[0].find(".recovered-" + std::to_string(t.pid()) + "-") != std::string::npos;
    })) << t.screen();
    // The private copy of standard input the kill left is gone too.
    for (const auto& e : fs::directory_iterator(tmp.dir)) ADD_FAILURE() << "left behind: " << e.path();
    t.keys({"C-q"});
    ASSERT_TRUE(t.waitFor("has unsaved changes")) << t.screen();
    t.type("d");
    EXPECT_EQ(t.waitExit(), 0) << t.screen() << t.err();
  }
}

// Copies of several ended runs, in the working and the temporary folder:
// asked about newest first, three at most, the rest told about once.
TEST_F(RecoveryE2E, UntitledCopiesAreAskedAboutNewestFirst) {
  TempDir d;
  PrivateTemp tmp(d / "tmp");
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string pid = std::to_string(dead);
  const std::vector<std::string> copies = {
      d / (".untitled.md.recovered-" + pid), tmp.dir + "/.untitled.md.0123456789abcdef.recovered-" + pid,
      d / (".untitled-2.md.recovered-" + pid), d / (".untitled-3.md.recovered-" + pid)};
  auto now = fs::file_time_type::clock::now();
  for (size_t i = 0; i < copies.size(); i++) {
    writeFile(copies[i], "copy " + std::to_string(i) + "\n");
    fs::last_write_time(copies[i], now - std::chrono::minutes(i + 1));
  }
  writeFile(d / ".untitled.md.txt", "not a copy\n");
  Tmux t(d.path, "", 120);  // wide enough for the folder's name in the status line
  ASSERT_TRUE(t.waitFor("Recover unsaved text of an untitled document from")) << t.screen();
  t.keys({"Enter"});  // the newest: recovered
  ASSERT_TRUE(t.waitFor("copy 0")) << t.screen();
  ASSERT_TRUE(t.waitFor("Recover unsaved text of an untitled document from")) << t.screen();
  t.type("d");  // the one in the temporary folder: discarded
  ASSERT_TRUE(waitUntil([&] { return !fs::exists(copies[1]); })) << t.screen();
  ASSERT_TRUE(t.waitFor("Recover unsaved text of an untitled document from")) << t.screen();
  t.keys({"Escape"});  // kept
  ASSERT_TRUE(t.waitFor("1 more untitled copy is kept in \"" + d.path + "\"")) << t.screen();
  EXPECT_TRUE(fs::exists(copies[2]));
  EXPECT_TRUE(fs::exists(copies[3]));
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(copies[0]); })) << "the recovered copy stays";
  t.keys({"C-q"});
  ASSERT_TRUE(t.waitFor("has unsaved changes")) << t.screen();
  t.type("d");
  EXPECT_EQ(t.waitExit(), 0) << t.screen() << t.err();
}

// A large document is saved while the keys go on: a key typed during the
// save shows, is not in the file written, and keeps the document modified.
TEST_F(RecoveryE2E, KeysGoOnDuringALargeSave) {
  TempDir d;
  std::string text;
  for (int i = 0; i < 1600000; ++i) text += "line " + std::to_string(i) + " of a large document, kept\n";
  writeFile(d / "big.md", text);
  Tmux t(d.path, "big.md");
  ASSERT_TRUE(t.waitFor("line 1 of a large", true, 60000)) << t.screen();
  t.type("X");
  ASSERT_TRUE(t.waitFor("Xline 0 of a large", true, 60000)) << t.screen();
  t.keys({"C-s"});
  t.type("Z");
  ASSERT_TRUE(t.waitFor("XZline 0 of a large", true, 60000)) << t.screen();
  ASSERT_TRUE(t.waitFor("Saved big.md", true, 60000)) << t.screen();
  EXPECT_TRUE(t.waitFor("big.md \u25cf")) << "edited after the snapshot, yet not shown as modified: " << t.screen();
  std::string saved = readFile(d / "big.md");
  EXPECT_EQ(saved.size(), text.size() + 1);
  EXPECT_TRUE(saved == "X" + text) << "the file is not the text at Ctrl+S";
  t.keys({"C-q"});
  ASSERT_TRUE(t.waitFor("big.md has unsaved changes.")) << t.screen();
  t.type("d");
  EXPECT_EQ(t.waitExit(60000), 0) << t.screen() << t.err();
}

}  // namespace
}  // namespace kiv::testing
