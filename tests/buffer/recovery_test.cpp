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
  std::string mine = dir + "/.notes.md.recovered-" + std::to_string(sys::ProcessId());
  EXPECT_EQ(*written, mine);
  EXPECT_EQ(RecoveryPath(doc, sys::ProcessId()), mine);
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
  EXPECT_EQ(RecoveryPath(dir + "/links/alias.md", sys::ProcessId()), mine);
  found = FindRecovery(dir + "/links/alias.md");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, mine);
}

TEST(Recovery, OnlyFilesNewerThanTheDocumentAreFound) {
  std::string dir = FreshDir("recovery-find");
  std::string doc = dir + "/a.md";
  Put(doc, "text\n");
  std::string dead = std::to_string(deadPid());
  std::string older = dir + "/.a.md.recovered-" + dead;
  std::string newer = dir + "/.a.md.recovered-1";
  Put(older, "old copy");
  Put(newer, "new copy");
  Put(dir + "/.a.md.recovered-x1", "not ours");
  Put(dir + "/.b.md.recovered-" + dead, "another document's");
  auto now = fs::last_write_time(doc);
  fs::last_write_time(older, now - std::chrono::seconds(60));
  fs::last_write_time(newer, now + std::chrono::seconds(60));
  auto found = FindRecovery(doc);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, newer);
  EXPECT_EQ(found[0].Pid, 1);

  // Without the document every copy counts, newest first.
  fs::remove(doc);
  found = FindRecovery(doc);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Path, newer);
  EXPECT_EQ(found[1].Path, older);
  EXPECT_FALSE(WriterAlive(found[1]));

  if (::geteuid() == 0) {
    // A file someone else planted is never offered.
    ASSERT_EQ(::chown(newer.c_str(), kiv::testing::kUnprivilegedUid, kiv::testing::kUnprivilegedGid), 0);
    found = FindRecovery(doc);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Path, older);
  }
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
  fs::current_path(wd);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, dir + "/.untitled.md.recovered-" + std::to_string(sys::ProcessId()));
}

}  // namespace
}  // namespace kiv::buffer
