// Saves cut short at each file operation, by a failure or by a kill: the
// file then holds the old text or the new, or a recovery copy of the new
// text is there to be offered.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "buffer/buffer.h"
#include "buffer/recovery.h"
#include "support/helpers.h"
#include "support/unprivileged.h"
#include "sys/file.h"

namespace kiv::buffer {
namespace {

namespace fs = std::filesystem;
using kiv::testing::FreshDir;
using kiv::testing::Put;
using kiv::testing::Slurp;

std::string lines(const char* word, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(word) + " line " + std::to_string(i) + "\n";
  return s;
}

// Loads doc, makes its text fresh and saves it, with the file operation
// number stop (counted from 0) failing with EIO, or ending the process when
// kill is set. Returns how many operations the save made.
int saveStoppingAt(const std::string& doc, const std::string& fresh, int stop, bool kill, bool& saved) {
  auto b = std::move(Load(doc)).value();
  const int64_t last = b->LineCount() - 1;
  b->Replace({0, 0}, {last, b->LineLen(last)}, std::string_view(fresh).substr(0, fresh.size() - 1));
  int n = 0;
  sys::SetFaultHook([&](sys::FileOp, const std::string&) {
    if (n++ != stop) return 0;
    if (kill) ::_exit(9);
    return EIO;
  });
  saved = b->SaveAs(doc).ok();
  sys::SetFaultHook(nullptr);
  return n;
}

TEST(SaveFaults, EveryStopLeavesTheOldTextTheNewOrAnOfferedCopy) {
  // Longer than the new text, so a write cut short in place shows.
  const std::string old = lines("old", 1200), fresh = lines("new", 500);
  for (bool inPlace : {false, true}) {
    for (bool kill : {false, true}) {
      SCOPED_TRACE(std::string(inPlace ? "in place" : "by rename") + (kill ? ", killed" : ", failed"));
      int total = -1;
      for (int stop = 0; total < 0 || stop < total; ++stop) {
        SCOPED_TRACE("stopped at operation " + std::to_string(stop));
        std::string dir = FreshDir("save-fault");
        std::string doc = dir + "/doc.md";
        Put(doc, old);
        // A second name keeps the file's identity only if saved in place.
        if (inPlace) fs::create_hard_link(doc, dir + "/other.md");
        bool saved = false;
        if (kill) {
          pid_t pid = ::fork();
          ASSERT_GE(pid, 0);
          if (pid == 0) {
            int n = saveStoppingAt(doc, fresh, stop, true, saved);
            ::_exit(saved ? 100 + std::min(n, 100) : 1);
          }
          int status = 0;
          ::waitpid(pid, &status, 0);
          ASSERT_TRUE(WIFEXITED(status));
          int code = WEXITSTATUS(status);
          ASSERT_TRUE(code == 9 || code >= 100) << "the save failed without a fault: " << code;
          if (code >= 100) total = code - 100;
        } else {
          int n = saveStoppingAt(doc, fresh, stop, false, saved);
          if (stop >= n) total = n;
          EXPECT_TRUE(stop >= n || !saved || Slurp(doc) == fresh) << "a failure reported as success";
        }
        if (total >= 0 && stop >= total) {
          EXPECT_TRUE(Slurp(doc) == fresh) << "saved without a fault, yet not the new text";
          break;
        }
        std::string now = Slurp(doc);
        if (inPlace) {
          EXPECT_TRUE(Slurp(dir + "/other.md") == now) << "the file was split from its other name";
        }
        if (now == old || now == fresh) continue;
        bool offered = false;
        for (const Recovery& r : FindRecovery(doc)) {
          offered = offered || (Slurp(r.Path) == fresh && (!kill || !WriterAlive(r)));
        }
        EXPECT_TRUE(offered) << "torn at " << now.size() << " bytes and no copy of the new text offered";
        if (!offered) return;  // once is enough to tell
        RemoveRecovery(doc);
      }
      EXPECT_GT(total, 4) << "the save made too few operations to be cut short";
    }
  }
}

// Root saves a user's file while the user, who owns the folder, puts a
// link to a file only root may write in its place: the save stops, and the
// other file is left as it was, whichever route the save takes.
TEST(SaveFaults, ANameSwappedForALinkDuringASaveIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to save another user's file";
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "by rename");
    std::string dir = FreshDir("save-swap");
    std::string secret = FreshDir("save-swap-secret") + "/secret";
    Put(secret, "root only\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    std::string doc = dir + "/doc.md";
    Put(doc, "the user's text\n");
    if (inPlace) fs::create_hard_link(doc, dir + "/other.md");
    for (const std::string& p : {dir, doc}) {
      ASSERT_EQ(::chown(p.c_str(), kiv::testing::kUnprivilegedUid, kiv::testing::kUnprivilegedGid), 0);
    }
    auto b = std::move(Load(doc)).value();
    b->Insert({0, 0}, "root's ");
    // The first sync comes after the name was examined and before the file
    // is opened (in place) or replaced (by rename).
    bool swapped = false;
    sys::SetFaultHook([&](sys::FileOp op, const std::string&) {
      if (op == sys::FileOp::Sync && !swapped) {
        swapped = true;
        fs::rename(doc, dir + "/moved.md");
        fs::create_symlink(secret, doc);
      }
      return 0;
    });
    auto saved = b->SaveAs(doc);
    sys::SetFaultHook(nullptr);
    ASSERT_TRUE(swapped);
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(Slurp(secret), "root only\n");
    EXPECT_TRUE(fs::is_symlink(doc));
    EXPECT_TRUE(b->Modified());
    RemoveRecovery(doc);
  }
}

}  // namespace
}  // namespace kiv::buffer
