// The clipboard through stand-in clipboard tools on the search path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sys/clipboard.h"
#include "support/helpers.h"

namespace kiv::sys {
namespace {

using kiv::testing::FreshDir;
using kiv::testing::Slurp;
using kiv::testing::WriteScript;

// Each test gets a search path holding only its stand-in tools and a
// session of its own choosing.
class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    saved_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("DISPLAY", ":0", 1);
    SetTerminalCopy(nullptr);
  }
  void TearDown() override {
    ::setenv("PATH", saved_.c_str(), 1);
    SetTerminalCopy(nullptr);
  }
  // An xclip that keeps what it is given in clip and prints it back.
  void FakeXclip(const std::string& pasteBody = "") {
    WriteScript(dir_ + "/xclip", "echo \"$*\" >> '" + dir_ + "/xclip.args'\n"
                                 "case \"$*\" in *-out*) " +
                                     (pasteBody.empty() ? "/bin/cat '" + dir_ + "/clip'" : pasteBody) +
                                     ";; *) /bin/cat > '" + dir_ + "/clip' ;; esac\n");
  }
  std::string dir_, saved_;
};

TEST_F(Clipboard, CopyThenPasteWithoutAnyTool) {
  Copy("only here");
  EXPECT_EQ(Paste(), "only here");
}

TEST_F(Clipboard, CopyReachesToolAndTerminal) {
  FakeXclip();
  std::vector<std::string> seen;
  SetTerminalCopy([&](std::string_view t) { seen.emplace_back(t); });
  Copy("héllo\nworld");
  EXPECT_EQ(Slurp(dir_ + "/clip"), "héllo\nworld");
  EXPECT_EQ(Slurp(dir_ + "/xclip.args"), "-selection clipboard -in\n");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "héllo\nworld");
  EXPECT_EQ(Paste(), "héllo\nworld");
}

TEST_F(Clipboard, TextWithANulPastesWhole) {
  FakeXclip();
  const std::string text("a\0b", 3);
  Copy(text);
  EXPECT_EQ(Slurp(dir_ + "/clip"), text);
  EXPECT_EQ(Paste(), text);
}

TEST_F(Clipboard, PasteNormalisesLineEndingsAndBadBytes) {
  struct Case {
    const char* printf;  // what the tool prints, as a printf format
    std::string want;
  } cases[] = {
      {"a\\r\\nb\\rc", "a\nb\nc"},
      {"x\\377y", "x\xEF\xBF\xBDy"},
      {"kept\\000whole", std::string("kept\0whole", 10)},
  };
  for (const auto& c : cases) {
    FakeXclip(std::string("printf '") + c.printf + "'");
    EXPECT_EQ(Paste(), c.want) << c.printf;
  }
}

TEST_F(Clipboard, PasteFallsBackToTheLastCopy) {
  Copy("mine");
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"tool fails", "exit 1"},
      {"empty clipboard", "exit 0"},
      {"tool hangs", "exec /bin/sleep 30"},
  };
  for (const auto& c : cases) {
    FakeXclip(c.body);
    EXPECT_EQ(Paste(), "mine") << c.name;
  }
}

TEST_F(Clipboard, PasteWithNothingAnywhereIsEmpty) {
  // The in-process copy is shared by the whole test binary: a copy of the
  // empty text resets it.
  Copy("");
  FakeXclip("exit 1");
  EXPECT_EQ(Paste(), "");
}

TEST_F(Clipboard, WaylandToolWinsAndX11NeedsDisplay) {
  FakeXclip();
  WriteScript(dir_ + "/wl-copy", "/bin/cat > '" + dir_ + "/wl'\n");
  WriteScript(dir_ + "/wl-paste", "/bin/cat '" + dir_ + "/wl'\n");
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  Copy("via wayland");
  EXPECT_EQ(Slurp(dir_ + "/wl"), "via wayland");
  EXPECT_EQ(::access((dir_ + "/clip").c_str(), F_OK), -1);

  // Neither session: no tool is asked at all.
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("DISPLAY");
  Copy("nowhere");
  EXPECT_EQ(::access((dir_ + "/clip").c_str(), F_OK), -1);
  EXPECT_EQ(Paste(), "nowhere");
}

TEST_F(Clipboard, XselWhenXclipIsMissing) {
  WriteScript(dir_ + "/xsel", "echo \"$*\" >> '" + dir_ + "/xsel.args'\n"
                              "case \"$*\" in *--output*) /bin/cat '" + dir_ + "/clip' ;; *) /bin/cat > '" +
                                  dir_ + "/clip' ;; esac\n");
  Copy("sel");
  EXPECT_EQ(Slurp(dir_ + "/clip"), "sel");
  EXPECT_EQ(Paste(), "sel");
  EXPECT_EQ(Slurp(dir_ + "/xsel.args"), "--clipboard --input\n--clipboard --output\n");
}

}  // namespace
}  // namespace kiv::sys
