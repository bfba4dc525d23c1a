// The document's file as other programs see it: changes made behind the
// editor's back, one file under several names, and what a save keeps of the
// file it replaces (owner, group, hard links, attributes) or leaves behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "buffer/buffer.h"
#include "buffer/disk.h"
#include "buffer/recovery.h"
#include "support/helpers.h"
#include "support/unprivileged.h"
#include "sys/process.h"

namespace kiv::buffer {
namespace {

namespace fs = std::filesystem;
using kiv::testing::FreshDir;
using kiv::testing::Put;
using kiv::testing::Slurp;

// Moves a file's modification time by delta, as a later write would.
void shiftTime(const std::string& path, std::chrono::seconds delta) {
  fs::last_write_time(path, fs::last_write_time(path) + delta);
}

std::unique_ptr<Buffer> load(const std::string& path) {
  auto b = Load(path);
  EXPECT_TRUE(b.ok()) << b.error().Message();
  return b ? std::move(*b) : NewBuffer();
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A process id that no process has: a child that has ended and been reaped.
int64_t deadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(ContentHash, TellsBytesApart) {
  std::string big(100000, 'a');
  std::string other = big;
  other[77777] = 'b';
  EXPECT_NE(ContentHash(big), ContentHash(other));
  EXPECT_EQ(ContentHash(big), ContentHash(std::string(100000, 'a')));
  // Short tails and lengths count too.
  EXPECT_NE(ContentHash("abc"), ContentHash("abd"));
  EXPECT_NE(ContentHash(""), ContentHash(std::string(1, '\0')));
  EXPECT_NE(ContentHash(std::string(8, '\0')), ContentHash(std::string(16, '\0')));
}

TEST(OutsideChanges, AreToldFromTouchesAndRenames) {
  std::string dir = FreshDir("outside");
  std::string p = dir + "/notes.md";
  struct Case {
    const char* what;
    std::function<void()> change;
    DiskChange want;
  };
  std::vector<Case> cases = {
      {"nothing", [] {}, DiskChange::None},
      {"touched, same bytes", [&] { shiftTime(p, std::chrono::seconds(5)); }, DiskChange::None},
      {"same size, other bytes",
       [&] {
         Put(p, "second\n");
         shiftTime(p, std::chrono::seconds(5));
       },
       DiskChange::Changed},
      {"other size", [&] { Put(p, "first and more\n"); }, DiskChange::Changed},
      {"replaced through a rename, same bytes",
       [&] {
         Put(dir + "/new", "first\n");
         fs::rename(dir + "/new", p);
       },
       DiskChange::None},
      {"replaced through a rename, other bytes",
       [&] {
         Put(dir + "/new", "first!\n");
         fs::rename(dir + "/new", p);
       },
       DiskChange::Changed},
      {"deleted", [&] { fs::remove(p); }, DiskChange::Deleted},
  };
  for (const Case& c : cases) {
    Put(p, "first\n");
    auto b = load(p);
    c.change();
    EXPECT_EQ(b->CheckDisk(), c.want) << c.what;
    if (c.want == DiskChange::None) {
      EXPECT_EQ(b->CheckDisk(), DiskChange::None) << c.what << ", asked again";
    }
  }

  // A save is the new reference; a deleted file is written back.
  Put(p, "first\n");
  auto b = load(p);
  b->Insert({0, 0}, "x");
  ASSERT_TRUE(b->SaveAs(p).ok());
  EXPECT_EQ(b->CheckDisk(), DiskChange::None);
  fs::remove(p);
  EXPECT_EQ(b->CheckDisk(), DiskChange::Deleted);
  ASSERT_TRUE(b->SaveAs(p).ok());
  EXPECT_EQ(b->CheckDisk(), DiskChange::None);
  EXPECT_EQ(Slurp(p), "xfirst\n");

  // A new document's file that someone else creates meanwhile.
  auto fresh = load(dir + "/later.md");
  EXPECT_EQ(fresh->CheckDisk(), DiskChange::None);
  Put(dir + "/later.md", "theirs\n");
  EXPECT_EQ(fresh->CheckDisk(), DiskChange::Changed);
}

// The hash of a loaded file is taken only when a check needs it, from the
// bytes as read: edits since, a byte order mark, line breaks or bytes that
// had to be repaired must not make the same file look changed.
TEST(OutsideChanges, CompareWithTheBytesAsRead) {
  std::string dir = FreshDir("outside-read");
  std::string p = dir + "/notes.md";
  for (std::string text : {"first\n", "\xEF\xBB\xBF" "bom\n", "two\r\nlines\r\n", "bad \xFF byte", ""}) {
    for (bool edited : {false, true}) {
      Put(p, text);
      auto b = load(p);
      if (edited) b->Insert({0, 0}, "typed ");
      shiftTime(p, std::chrono::seconds(5));
      EXPECT_EQ(b->CheckDisk(), DiskChange::None) << text << (edited ? ", edited" : "");
      std::string other = text;
      if (!other.empty()) other[0] = static_cast<char>(other[0] ^ 1);
      Put(p, other);
      shiftTime(p, std::chrono::seconds(10));
      EXPECT_EQ(b->CheckDisk(), text.empty() ? DiskChange::None : DiskChange::Changed)
          << text << (edited ? ", edited" : "");
    }
  }
}

TEST(OneFile, IsKnownUnderEveryName) {
  std::string dir = FreshDir("names");
  Put(dir + "/real.md", "text\n");
  fs::create_symlink("real.md", dir + "/link.md");
  fs::create_hard_link(dir + "/real.md", dir + "/hard.md");
  Put(dir + "/other.md", "text\n");
  auto b = load(dir + "/real.md");
  for (const char* name : {"real.md", "link.md", "hard.md", "./sub/../real.md"}) {
    EXPECT_TRUE(b->IsFile(dir + "/" + name)) << name;
  }
  EXPECT_FALSE(b->IsFile(dir + "/other.md"));
  EXPECT_FALSE(b->IsFile(dir + "/missing.md"));
  auto viaLink = load(dir + "/link.md");
  EXPECT_TRUE(viaLink->IsFile(b->Path()));
  // Moved away from its own name, the file is still known under another.
  fs::rename(dir + "/real.md", dir + "/moved.md");
  EXPECT_TRUE(b->IsFile(dir + "/hard.md"));
  EXPECT_FALSE(NewBuffer()->IsFile(dir + "/hard.md"));
}

TEST(SaveAs, RefusesWhatIsNotARegularFile) {
  std::string dir = FreshDir("special");
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir + "/folder");
  fs::create_symlink("fifo", dir + "/to-fifo");
  auto b = NewBuffer();
  b->Insert({0, 0}, "text");
  struct Case {
    std::string target, message;
  };
  for (const Case& c : {Case{fifo, "\"" + fifo + "\" is not a regular file"},
                        Case{dir + "/to-fifo", "\"" + dir + "/to-fifo\" is not a regular file"},
                        Case{dir + "/folder", "\"" + dir + "/folder\" is a directory"}}) {
    auto st = b->SaveAs(c.target);
    ASSERT_FALSE(st.ok()) << c.target;
    EXPECT_EQ(st.error().Message(), c.message);
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(b->Modified());
  EXPECT_EQ(b->Path(), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST(SaveAs, EveryHardLinkShowsTheSavedText) {
  std::string dir = FreshDir("hardlink");
  Put(dir + "/a.md", "old\n");
  fs::create_hard_link(dir + "/a.md", dir + "/b.md");
  ino_t ino = statOf(dir + "/a.md").st_ino;
  auto b = load(dir + "/a.md");
  b->SetLine(0, "new");
  ASSERT_TRUE(b->SaveAs(dir + "/a.md").ok());
  EXPECT_EQ(Slurp(dir + "/b.md"), "new\n");
  EXPECT_EQ(statOf(dir + "/a.md").st_ino, ino);
  EXPECT_EQ(statOf(dir + "/a.md").st_nlink, 2u);
  EXPECT_EQ(b->CheckDisk(), DiskChange::None);
  // Nothing left behind: no temporary file, no copy of the text.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(SaveAs, KeepsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  std::string dir = FreshDir("owner");
  // Root saving a user's file gives it back to the user.
  Put(dir + "/theirs.md", "old\n");
  ASSERT_EQ(::chown((dir + "/theirs.md").c_str(), kiv::testing::kUnprivilegedUid, kiv::testing::kUnprivilegedGid), 0);
  auto b = load(dir + "/theirs.md");
  b->SetLine(0, "new");
  ASSERT_TRUE(b->SaveAs(dir + "/theirs.md").ok());
  EXPECT_EQ(statOf(dir + "/theirs.md").st_uid, kiv::testing::kUnprivilegedUid);
  EXPECT_EQ(statOf(dir + "/theirs.md").st_gid, kiv::testing::kUnprivilegedGid);
  EXPECT_EQ(Slurp(dir + "/theirs.md"), "new\n");

  // A user who may write root's file but not give a file away saves in
  // place: the file stays root's.
  Put(dir + "/roots.md", "a longer old text\n");
  ::chmod((dir + "/roots.md").c_str(), 0666);
  ino_t ino = statOf(dir + "/roots.md").st_ino;
  kiv::testing::RunUnprivileged({dir}, [&] {
    auto u = load(dir + "/roots.md");
    u->SetLine(0, "mine");
    ASSERT_TRUE(u->SaveAs(dir + "/roots.md").ok());
    EXPECT_EQ(Slurp(dir + "/roots.md"), "mine\n");
  });
  EXPECT_EQ(statOf(dir + "/roots.md").st_uid, 0u);
  EXPECT_EQ(statOf(dir + "/roots.md").st_ino, ino);
  EXPECT_EQ((statOf(dir + "/roots.md").st_mode & 0777), 0666u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(SaveAs, KeepsExtendedAttributes) {
  std::string dir = FreshDir("xattr");
  std::string p = dir + "/a.md";
  Put(p, "old\n");
  if (::setxattr(p.c_str(), "user.kiv.test", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  auto b = load(p);
  b->SetLine(0, "new");
  ASSERT_TRUE(b->SaveAs(p).ok());
  char value[16] = {};
  ASSERT_EQ(::getxattr(p.c_str(), "user.kiv.test", value, sizeof value), 4);
  EXPECT_EQ(std::string(value), "kept");
  EXPECT_EQ(Slurp(p), "new\n");
}

TEST(StaleTemporaryFiles, OnlyKivsOwnWithAnEndedWriterAreRemoved) {
  std::string dir = FreshDir("stale");
  std::string dead = std::to_string(deadPid());
  std::string alive = std::to_string(::getppid());
  std::vector<std::string> removed = {".kiv-" + dead + "-abcde12345.tmp"};
  std::vector<std::string> kept = {
      ".kiv-" + alive + "-abcde12345.tmp",         // its writer still runs
      ".kiv-" + std::to_string(sys::ProcessId()) + "-abcde12345.tmp",  // ours
      ".kiv-" + dead + "-abcde1234.tmp",           // not the exact pattern
      ".kiv-" + dead + "-abcde12345.tmp.bak",
      "kiv-" + dead + "-abcde12345.tmp",
      ".kiv-abcde12345.tmp",
      "notes.md",
  };
  for (const auto& n : removed) Put(dir + "/" + n, "x");
  for (const auto& n : kept) Put(dir + "/" + n, "x");
  if (::geteuid() == 0) {
    // Someone else's file of that name is theirs to remove.
    std::string theirs = ".kiv-" + dead + "-zzzzz00000.tmp";
    Put(dir + "/" + theirs, "x");
    ASSERT_EQ(::chown((dir + "/" + theirs).c_str(), kiv::testing::kUnprivilegedUid, kiv::testing::kUnprivilegedGid),
              0);
    kept.push_back(theirs);
  }
  // Opening a document in the folder clears them.
  load(dir + "/notes.md");
  for (const auto& n : removed) EXPECT_FALSE(fs::exists(dir + "/" + n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir + "/" + n)) << n;

  // So does saving, and a save's own temporary file carries the process id.
  Put(dir + "/" + removed[0], "x");
  auto b = NewBuffer();
  ASSERT_TRUE(b->SaveAs(dir + "/new.md").ok());
  EXPECT_FALSE(fs::exists(dir + "/" + removed[0]));
  EXPECT_EQ(TempPattern(), ".kiv-" + std::to_string(sys::ProcessId()) + "-*.tmp");

  // Opened through a link, the folder of the file it leads to is cleared:
  // that is where a save through the link writes.
  fs::create_directory(dir + "/elsewhere");
  fs::create_symlink(dir + "/notes.md", dir + "/elsewhere/link.md");
  Put(dir + "/" + removed[0], "x");
  load(dir + "/elsewhere/link.md");
  EXPECT_FALSE(fs::exists(dir + "/" + removed[0]));

  // Other names of the same form: the copy standard input is read into.
  Put(dir + "/kiv-stdin-" + dead + "-abcde12345.md", "x");
  Put(dir + "/kiv-stdin-" + alive + "-abcde12345.md", "x");
  EXPECT_EQ(RemoveStaleTemps(dir, "kiv-stdin-", ".md"), 1);
  EXPECT_TRUE(fs::exists(dir + "/kiv-stdin-" + alive + "-abcde12345.md"));
}

TEST(SaveAs, InPlaceSavesLeaveNoCopyBehind) {
  std::string dir = FreshDir("inplace");
  fs::create_directory(dir + "/locked");
  fs::create_directory(dir + "/tmp");
  kiv::testing::RunUnprivileged({dir, dir + "/locked", dir + "/tmp"}, [&] {
    ::setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    Put(dir + "/locked/f.md", "a much longer old text\n");
    fs::permissions(dir + "/locked", static_cast<fs::perms>(0555));
    auto b = load(dir + "/locked/f.md");
    b->SetLine(0, "short");
    ASSERT_TRUE(b->SaveAs(dir + "/locked/f.md").ok());
    EXPECT_EQ(Slurp(dir + "/locked/f.md"), "short\n");
    EXPECT_FALSE(b->Modified());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/tmp"), fs::directory_iterator()), 0);
    fs::permissions(dir + "/locked", static_cast<fs::perms>(0755));
    ::unsetenv("TMPDIR");
  });
}

// A kill in the middle of writing a file in place (here: one with a second
// hard link) tears it; the new text must then be whole somewhere.
TEST(SaveAs, KillDuringAnInPlaceWriteLeavesTheTextRecoverable) {
  std::string dir = FreshDir("torn");
  std::string p = dir + "/doc.md";
  std::string old;
  for (int i = 0; i < 1600000; ++i) old += "line " + std::to_string(i) + " of the old text, long enough\n";
  Put(p, old);
  fs::create_hard_link(p, dir + "/other.md");
  std::string fresh = "N" + old;

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  const pid_t child = pid;
  if (pid == 0) {
    auto b = Load(p);
    if (!b) ::_exit(2);
    (*b)->Insert({0, 0}, "N");
    (void)(*b)->SaveAs(p);
    ::_exit(0);
  }
  // Kill as soon as the first new byte is down, while the rest is on its way.
  int fd = ::open(p.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (;;) {
    char c = 0;
    if (::pread(fd, &c, 1, 0) == 1 && c == 'N') break;
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = 0;
      break;
    }
  }
  ::close(fd);
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  std::string now = Slurp(p);
  if (now == old || now == fresh) GTEST_SKIP() << "the kill missed the write";
  // Offered whatever the times: the copy is older than the torn file.
  auto found = FindRecovery(p);
  ASSERT_EQ(found.size(), 1u) << "torn at " << now.size() << " bytes and no copy of the new text";
  std::string kept = found[0].Path;
  EXPECT_EQ(found[0].Pid, child);
  EXPECT_FALSE(WriterAlive(found[0]));
  EXPECT_EQ(Slurp(kept), fresh);
  EXPECT_EQ((statOf(kept).st_mode & 0777), 0600u);
}

}  // namespace
}  // namespace kiv::buffer
