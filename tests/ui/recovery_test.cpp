// Recovery files: written when the terminal goes away, dropped after a save,
// offered back when a document that has one is opened.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "buffer/recovery.h"
#include "sys/file.h"
#include "sys/process.h"
#include "ui/files.h"
#include "ui/fixture.h"

namespace kiv::ui::testing {
namespace {

std::string slurp(const std::string& p) {
  auto r = sys::ReadFile(p, 1 << 20);
  return r ? *r : "<missing>";
}

bool exists(const std::string& p) { return std::filesystem::exists(p); }

// The id of a process that has ended.
int64_t deadPid() {
  pid_t p = fork();
  if (p == 0) _exit(0);
  waitpid(p, nullptr, 0);
  return p;
}

// Every modified document gets its own hidden, private file, untitled ones
// too, though they share a name.
TEST(Recovery, TerminalGoneKeepsEachDocumentApart) {
  ScratchDir d;
  std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(d.path);
  Config cfg;
  cfg.Files = {d.file("a.md", "old\n")};
  auto a = headlessApp(80, 24, cfg);
  typeString(*a, "new ");
  a->Do(ActNew);
  typeString(*a, "one");
  a->Do(ActNew);
  typeString(*a, "two");
  term::Event gone;
  gone.Kind = term::EventError;
  a->handle(gone);
  auto rec = a->WriteRecovery();
  std::filesystem::current_path(cwd);
  ASSERT_EQ(rec.size(), 3u);
  const char* want[] = {"new old\n", "one\n", "two\n"};
  for (size_t i = 0; i < rec.size(); i++) {
    SCOPED_TRACE(rec[i].document);
    ASSERT_FALSE(rec[i].file.empty()) << rec[i].error;
    EXPECT_EQ(sys::Dir(rec[i].file), d.path);
    EXPECT_EQ(sys::Base(rec[i].file)[0], '.');
    EXPECT_EQ(slurp(rec[i].file), want[i]);
    struct stat st;
    ASSERT_EQ(stat(rec[i].file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(rec[0].file, buffer::RecoveryPath(d.path + "/a.md"));
  EXPECT_EQ(slurp(d.path + "/a.md"), "old\n");
}

TEST(Recovery, SavingAndClosingDropTheRunsOwnFile) {
  ScratchDir d;
  std::string doc = d.file("a.md", "old\n");
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "save");
    Config cfg;
    cfg.Files = {doc};
    auto a = headlessApp(80, 24, cfg);
    auto mine = buffer::WriteRecovery(doc, "kept\n");
    ASSERT_TRUE(mine.ok());
    typeString(*a, "x");
    if (close) {
      a->handle(key(term::KeyCtrlW));
      a->handle(rune(U'd'));
    } else {
      a->handle(key(term::KeyCtrlS));
    }
    EXPECT_FALSE(exists(*mine)) << frame(*a);
  }
}

// A file left by a run that ended is offered; one whose writer still runs
// (the document is open there) is not.
TEST(Recovery, OfferOnOpening) {
  struct Case {
    const char* name;
    char answer;  // 0: Enter
    std::string text;
    bool modified;
    bool fileLeft;
  };
  const Case cases[] = {
      {"recover", 'r', "new\ntext\n", true, false},
      {"enter recovers", 0, "new\ntext\n", true, false},
      {"discard", 'd', "old\n", false, false},
      {"keep", 'k', "old\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d;
    std::string doc = d.file("a.md", "old\n");
    std::string left = buffer::RecoveryPath(doc, std::to_string(deadPid()));
    {
      std::ofstream(left, std::ios::binary) << "new\ntext\n";
    }
    Config cfg;
    cfg.Files = {doc};
    auto a = headlessApp(80, 24, cfg);
    ASSERT_TRUE(shows(*a, "Recover unsaved changes from ")) << frame(*a);
    a->handle(c.answer ? rune(static_cast<char32_t>(c.answer)) : key(term::KeyEnter));
    EXPECT_FALSE(shows(*a, "Recover unsaved changes"));
    EXPECT_EQ(a->Docs().buf().Text(), c.text);
    EXPECT_EQ(a->Docs().buf().Modified(), c.modified);
    EXPECT_EQ(a->Docs().buf().Path(), doc);
    EXPECT_EQ(exists(left), c.fileLeft);
    EXPECT_EQ(slurp(doc), "old\n");
    if (c.modified) {
      // The recovered text is kept under this run until it is saved.
      std::string mine = buffer::RecoveryPath(doc);
      EXPECT_EQ(slurp(mine), "new\ntext\n");
      a->handle(key(term::KeyCtrlS));
      EXPECT_EQ(slurp(doc), "new\ntext\n");
      EXPECT_FALSE(exists(mine));
    }
  }

  {
    // A read-only document takes the recovered text too.
    ScratchDir d;
    std::string doc = d.file("a.md", "old\n");
    std::string left = buffer::RecoveryPath(doc, std::to_string(deadPid()));
    std::ofstream(left, std::ios::binary) << "new\n";
    Config cfg;
    cfg.Files = {doc};
    cfg.ReadOnly = true;
    auto a = headlessApp(80, 24, cfg);
    a->handle(rune(U'r'));
    EXPECT_EQ(a->Docs().buf().Text(), "new\n");
    EXPECT_TRUE(a->Docs().buf().ReadOnly());
    EXPECT_EQ(slurp(buffer::RecoveryPath(doc)), "new\n");
  }

  ScratchDir d;
  std::string doc = d.file("a.md", "old\n");
  // A writer that runs holds its copy locked.
  std::string alive = buffer::RecoveryPath(doc, std::to_string(getppid()) + "-live");
  std::ofstream(alive, std::ios::binary) << "theirs\n";
  auto held = sys::OpenForWrite(alive, false, 0);
  ASSERT_TRUE(held.ok() && held->Lock().ok());
  Config cfg;
  cfg.Files = {doc};
  auto a = headlessApp(80, 24, cfg);
  EXPECT_FALSE(shows(*a, "Recover unsaved changes"));
  // Opened later, from the Open action's path, the offer comes too.
  std::string b = d.file("b.md", "b\n");
  std::ofstream(buffer::RecoveryPath(b, std::to_string(deadPid())), std::ios::binary) << "b2\n";
  openPath(*a, b);
  EXPECT_TRUE(shows(*a, "Recover unsaved changes from ")) << frame(*a);
}

// A copy made before the file last changed (a save in place cut short, a
// checkout after a kill) is offered all the same, with its age told; Open
// shows its text in a tab of its own to compare.
TEST(Recovery, ACopyOlderThanTheFileIsOfferedWithAWarning) {
  ScratchDir d;
  std::string doc = d.file("a.md", "torn text\n");
  std::string left = buffer::RecoveryPath(doc, std::to_string(deadPid()) + "-old");
  std::ofstream(left, std::ios::binary) << "whole text\n";
  std::filesystem::last_write_time(left, std::filesystem::last_write_time(doc) - std::chrono::seconds(5));
  // A copy that holds the file's text has nothing to give.
  std::ofstream(buffer::RecoveryPath(doc, std::to_string(deadPid())), std::ios::binary) << "torn text\n";
  // The tab it opens in is untitled: its own copy goes to the working folder.
  std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(d.path);
  Config cfg;
  cfg.Files = {doc};
  auto a = headlessApp(100, 24, cfg);
  ASSERT_TRUE(shows(*a, "recovery copy is older than the file; the file changed after it was made")) << frame(*a);
  a->handle(rune(U'o'));
  ASSERT_EQ(a->Docs().Count(), 2);
  EXPECT_EQ(a->Docs().Current(), 1);
  EXPECT_EQ(a->Docs().buf().Text(), "whole text\n");
  EXPECT_TRUE(a->Docs().buf().Path().empty());
  EXPECT_TRUE(a->Docs().buf().Modified());
  EXPECT_EQ(a->Docs().At(0).Buf->Text(), "torn text\n");
  EXPECT_FALSE(exists(left)) << "kept under this run now";
  EXPECT_EQ(slurp(buffer::RecoveryPath("")), "whole text\n");
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace kiv::ui::testing
