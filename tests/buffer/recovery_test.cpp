// Recovery files: where they go, that they are whole and private, and which
// are found again for a document.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "buffer/buffer.h"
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

uint32_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

int64_t deadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(Recovery, IsWrittenWholeAndPrivatelyBesideTheDocument) {
  std::string dir = FreshDir("recovery");
  std::string doc = dir + "/notes.md";
  Put(doc, "saved\n");
  auto b = std::move(Load(doc)).value();
  b->Insert({0, 0}, "unsaved ");
  // The bytes are a snapshot: the write may run on another thread while the
  // buffer goes on changing.
  std::string bytes = b->Bytes();
  sys::Result<std::string> written = sys::Error("not run");
  std::thread writer([&] { written = WriteRecovery(doc, bytes); });
  b->Insert({0, 0}, "more ");
  writer.join();
  ASSERT_TRUE(written.ok()) << written.error().Message();
  std::string mine = *written;
  EXPECT_TRUE(sys::Base(mine).starts_with(".notes.md.recovered-" + std::to_string(sys::ProcessId()) + "-")) << mine;
  EXPECT_EQ(sys::Dir(mine), dir);
  EXPECT_EQ(RecoveryPath(doc), mine);
  EXPECT_EQ(Slurp(mine), "unsaved saved\n");
  EXPECT_EQ(modeOf(mine), 0600u);
  // A later write replaces it whole; nothing else is left in the folder.
  ASSERT_TRUE(WriteRecovery(doc, b->Bytes()).ok());
  EXPECT_EQ(Slurp(mine), "more unsaved saved\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);

  auto found = FindRecovery(doc);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, mine);
  EXPECT_EQ(found[0].Pid, sys::ProcessId());
  EXPECT_TRUE(WriterAlive(found[0]));  // this very process: not to be offered

  // Opened through a link, the document's copy is the file's own.
  fs::create_directory(dir + "/links");
  fs::create_symlink("../notes.md", dir + "/links/alias.md");
  EXPECT_EQ(RecoveryPath(dir + "/links/alias.md"), mine);
  found = FindRecovery(dir + "/links/alias.md");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, mine);
}

// Every copy whose text differs from the file is found, whatever the
// times say (a torn save in place, a checkout after a kill); one that holds
// the file's text is not.
TEST(Recovery, CopiesThatDifferFromTheFileAreFoundWhateverTheirAge) {
  std::string dir = FreshDir("recovery-find");
  std::string doc = dir + "/a.md";
  Put(doc, "text\n");
  std::string dead = std::to_string(deadPid());
  std::string older = RecoveryPath(doc, dead);
  std::string newer = RecoveryPath(doc, "1-abc");
  std::string same = RecoveryPath(doc, "2");
  Put(older, "old copy");
  Put(newer, "new copy");
  Put(same, "text\n");
  Put(dir + "/.a.md.recovered-x1", "not ours");
  Put(dir + "/.a.md.recovered-1-ABC", "not ours");
  Put(dir + "/.b.md.recovered-" + dead, "another document's");
  auto now = fs::last_write_time(doc);
  fs::last_write_time(older, now - std::chrono::seconds(60));
  fs::last_write_time(newer, now + std::chrono::seconds(60));
  auto found = FindRecovery(doc);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Path, newer);
  EXPECT_EQ(found[0].Pid, 1);
  EXPECT_FALSE(found[0].OlderThanFile);
  EXPECT_EQ(found[1].Path, older);
  EXPECT_TRUE(found[1].OlderThanFile);

  // Without the document every copy counts, newest first.
  fs::remove(doc);
  found = FindRecovery(doc);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].Path, newer);
  EXPECT_EQ(found[2].Path, older);
  EXPECT_FALSE(WriterAlive(found[2]));

  if (::geteuid() == 0) {
    // A file someone else planted is never offered.
    ASSERT_EQ(::chown(newer.c_str(), kiv::testing::kUnprivilegedUid, kiv::testing::kUnprivilegedGid), 0);
    found = FindRecovery(doc);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(found[0].Path, newer);
  }
}

// A live writer is told by the lock it holds on its copy, never by its
// process id: a copy left under this very process's id (an ended run whose
// id came round again) is offered, and this run writes beside it, not over
// it.
TEST(Recovery, AWriterIsLiveWhileItHoldsItsCopy) {
  std::string dir = FreshDir("recovery-live");
  std::string doc = dir + "/a.md";
  Put(doc, "text\n");
  std::string reused = RecoveryPath(doc, std::to_string(sys::ProcessId()));
  Put(reused, "an ended run's text\n");
  auto written = WriteRecovery(doc, "this run's text\n");
  ASSERT_TRUE(written.ok()) << written.error().Message();
  EXPECT_NE(*written, reused);
  EXPECT_EQ(Slurp(reused), "an ended run's text\n");
  auto found = FindRecovery(doc);
  ASSERT_EQ(found.size(), 2u);
  for (const Recovery& r : found) {
    EXPECT_EQ(r.Pid, sys::ProcessId());
    EXPECT_EQ(WriterAlive(r), r.Path == *written) << r.Path;
  }
  // Another process sees the copy live until this run lets it go.
  auto seenLive = [&] {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(WriterAlive({*written, 0, 0, false}) ? 1 : 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WEXITSTATUS(status) == 1;
  };
  EXPECT_TRUE(seenLive());
  // A later write replaces the copy; the lock goes with it.
  ASSERT_TRUE(WriteRecovery(doc, "more\n").ok());
  EXPECT_TRUE(seenLive());
  RemoveRecovery(doc);
  EXPECT_FALSE(fs::exists(*written));
  EXPECT_TRUE(fs::exists(reused));
}

TEST(Recovery, GoesToTheTemporaryFolderWhenTheDocumentsRefuses) {
  std::string dir = FreshDir("recovery-locked");
  fs::create_directory(dir + "/locked");
  fs::create_directory(dir + "/tmp");
  kiv::testing::RunUnprivileged({dir, dir + "/locked", dir + "/tmp"}, [&] {
    ::setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    std::string doc = dir + "/locked/a.md";
    Put(doc, "text\n");
    fs::permissions(dir + "/locked", static_cast<fs::perms>(0555));
    auto written = WriteRecovery(doc, "unsaved\n");
    ASSERT_TRUE(written.ok()) << written.error().Message();
    EXPECT_EQ(fs::path(*written).parent_path(), fs::path(dir + "/tmp"));
    EXPECT_EQ(Slurp(*written), "unsaved\n");
    EXPECT_EQ(modeOf(*written), 0600u);
    // A document of the same name in another folder does not see it.
    auto found = FindRecovery(doc);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Path, *written);
    EXPECT_TRUE(FindRecovery(dir + "/a.md").empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/tmp"), fs::directory_iterator()), 1);

    // Nowhere to write: the error says so.
    ::setenv("TMPDIR", (dir + "/locked").c_str(), 1);
    auto nowhere = WriteRecovery(doc, "x");
    ASSERT_FALSE(nowhere.ok());
    EXPECT_NE(nowhere.error().Message().find("cannot write a recovery file: "), std::string::npos);
    fs::permissions(dir + "/locked", static_cast<fs::perms>(0755));
    ::unsetenv("TMPDIR");
  });
}

TEST(Recovery, UntitledDocumentsUseTheWorkingFolder) {
  std::string dir = FreshDir("recovery-untitled");
  auto wd = fs::current_path();
  fs::current_path(dir);
  auto written = WriteRecovery("", "draft\n");
  std::string named = RecoveryPath("");
  fs::current_path(wd);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, named);
  EXPECT_EQ(sys::Dir(*written), dir);
  EXPECT_TRUE(sys::Base(*written).starts_with(".untitled.md.recovered-")) << *written;
}

// Untitled copies are found apart from any document's: in the working
// folder, and the user's own in the temporary folder, whatever folder they
// came from.
TEST(Recovery, UntitledCopiesAreFoundInTheWorkingAndTemporaryFolders) {
  std::string dir = FreshDir("recovery-untitled-find");
  fs::create_directory(dir + "/wd");
  fs::create_directory(dir + "/tmp");
  ::setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
  auto wd = fs::current_path();
  fs::current_path(dir + "/wd");
  const std::string names[] = {
      "wd/.untitled.md.recovered-7",
      "wd/.untitled-12.md.recovered-7-abc",
      "tmp/.untitled.md.0123456789abcdef.recovered-7-abc",
      "tmp/.untitled-2.md.fedcba9876543210.recovered-8",
  };
  const std::string others[] = {
      "wd/.untitled.md.0123456789abcdef.recovered-7",  // keyed names live in the temporary folder
      "tmp/.untitled.md.recovered-7",
      "wd/.untitled-.md.recovered-7",
      "wd/.untitled.mdx.recovered-7",
      "wd/.untitled.md.recovered-",
      "tmp/.untitled.md.0123456789ABCDEF.recovered-7",
      "wd/.notes.md.recovered-7",
  };
  int minutes = 0;
  for (const std::string& n : names) {
    Put(dir + "/" + n, "x");
    fs::last_write_time(dir + "/" + n, fs::file_time_type::clock::now() - std::chrono::minutes(++minutes));
  }
  for (const std::string& n : others) Put(dir + "/" + n, "x");
  auto found = FindUntitledRecovery();
  fs::current_path(wd);
  ::unsetenv("TMPDIR");
  ASSERT_EQ(found.size(), std::size(names));
  for (size_t i = 0; i < found.size(); i++) EXPECT_EQ(found[i].Path, dir + "/" + names[i]);
}

}  // namespace
}  // namespace kiv::buffer
