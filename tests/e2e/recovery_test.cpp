// Ending the editor by signals while it holds unsaved text: whatever comes
// after the first request to end, the text is kept whole.
#include <signal.h>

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
