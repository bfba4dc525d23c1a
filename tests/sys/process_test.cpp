#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kiv::sys
