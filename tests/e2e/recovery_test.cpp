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

}  // namespace
}  // namespace kiv::testing
