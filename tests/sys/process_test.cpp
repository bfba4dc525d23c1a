#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/helpers.h"
#include "sys/process.h"

namespace kiv::sys {
namespace {

using kiv::testing::FreshDir;
using kiv::testing::Slurp;
using kiv::testing::WaitForFile;

TEST(Run, MissingProgramFailsAtOnce) {
  auto st = run("kiv-no-such-program", {"x"});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().NotExist()) << st.error().Message();
  EXPECT_EQ(st.error().Message(), "exec kiv-no-such-program: no such file or directory");
}

TEST(Run, ArgumentsStayLiteralStreamsAreNullAndSessionIsOwn) {
  std::string dir = FreshDir("run");
  std::string out = dir + "/out";
  // The program records its arguments, where its streams lead and whether it
  // leads its own session, then renames the record into place.
  std::string script =
      "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2);"
      " { printf '%s\\n' \"$@\"; echo \"$streams\";"
      " sid=$(cut -d')' -f2 /proc/$$/stat | cut -d' ' -f5); [ \"$sid\" = $$ ] && echo leader; } > \"$0.tmp\";"
      " mv \"$0.tmp\" \"$0\"";
  auto st = run("sh", {"-c", script, out, "two words", "$(touch " + dir + "/pwned)", ";"});
  ASSERT_TRUE(st) << st.error().Message();
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(Slurp(out), "two words\n$(touch " + dir + "/pwned)\n;\n/dev/null\n/dev/null\n/dev/null\nleader\n");
  EXPECT_NE(::access((dir + "/pwned").c_str(), F_OK), 0);
}

TEST(Run, ReturnsWithoutWaitingForTheProgram) {
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(run("sleep", {"3"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// An opener's answer is waited for briefly: its failure is reported, and one
// still busy after the wait counts as having worked.
TEST(RunChecked, ReportsTheProgramsAnswer) {
  using namespace std::chrono_literals;
  EXPECT_TRUE(runChecked("true", {}, 2s));
  auto failed = runChecked("sh", {"-c", "exit 3"}, 2s);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "sh failed with exit status 3");
  auto killed = runChecked("sh", {"-c", "kill -9 $$"}, 2s);
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error().Message(), "sh was ended by signal 9");
  auto missing = runChecked("kiv-no-such-program", {}, 2s);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().NotExist());
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(runChecked("sleep", {"5"}, 100ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(ProcessAlive, TellsRunningFromEnded) {
  EXPECT_TRUE(ProcessAlive(ProcessId()));
  EXPECT_TRUE(ProcessAlive(1));  // another user's process exists too
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ASSERT_GT(pid, 0);
  ::waitpid(pid, nullptr, 0);
  EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_FALSE(ProcessAlive(0));
  EXPECT_FALSE(ProcessAlive(-1));
}

}  // namespace
}  // namespace kiv::sys
