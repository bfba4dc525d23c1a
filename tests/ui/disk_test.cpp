// Files changed, removed or renamed behind the editor's back, on a headless
// terminal.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "sys/file.h"
#include "ui/files.h"
#include "ui/fixture.h"

namespace kiv::ui::testing {
namespace {

std::string slurp(const std::string& p) {
  auto r = sys::ReadFile(p, 1 << 20);
  return r ? *r : "<missing>";
}

// An app with path open and "mine " typed at its start.
std::unique_ptr<App> editing(const std::string& path) {
  Config cfg;
  cfg.Files = {path};
  auto a = headlessApp(80, 24, cfg);
  typeString(*a, "mine ");
  return a;
}

TEST(DiskSave, ChangedFileAsksAndCancelIsTheDefault) {
  ScratchDir d;
  std::string p = d.file("notes.md", "old\n");
  auto a = editing(p);
  d.file("notes.md", "theirs, longer\n");
  a->handle(key(term::KeyCtrlS));
  ASSERT_TRUE(shows(*a, "notes.md changed on disk since it was opened.")) << frame(*a);
  EXPECT_TRUE(shows(*a, "Overwrite it?"));
  a->handle(key(term::KeyEnter));  // Cancel
  EXPECT_EQ(a->Top(), nullptr);
  EXPECT_EQ(slurp(p), "theirs, longer\n");
  EXPECT_TRUE(a->Docs().buf().Modified());

  a->handle(key(term::KeyCtrlS));
  a->handle(rune(U'o'));
  EXPECT_EQ(slurp(p), "mine old\n");
  EXPECT_EQ(a->Message().Text, "Saved notes.md");
  // Once written, the file is ours again: no question.
  a->handle(key(term::KeyCtrlS));
  EXPECT_EQ(a->Top(), nullptr);
}

TEST(DiskSave, SameSizeChangeAsksAndReloadTakesTheirText) {
  ScratchDir d;
  std::string p = d.file("notes.md", "old\n");
  auto a = editing(p);
  // Same size; the time is moved on, as a coarse clock might not.
  auto t = std::filesystem::last_write_time(p);
  d.file("notes.md", "new\n");
  std::filesystem::last_write_time(p, t + std::chrono::seconds(1));
  a->handle(key(term::KeyCtrlS));
  ASSERT_TRUE(shows(*a, "Overwrite it?")) << frame(*a);
  a->handle(rune(U'r'));
  EXPECT_EQ(a->Docs().buf().Text(), "new\n");
  EXPECT_FALSE(a->Docs().buf().Modified());
  EXPECT_EQ(slurp(p), "new\n");
  EXPECT_EQ(a->Message().Text, "Reloaded notes.md: undo brings back the edits");
  // The edits are not thrown away for good: one undo brings them back, and
  // the file read is what a look at the disk compares with.
  a->handle(key(term::KeyCtrlZ));
  EXPECT_EQ(a->Docs().buf().Text(), "mine old\n");
  EXPECT_TRUE(a->Docs().buf().Modified());
  EXPECT_EQ(a->Docs().buf().CheckDisk(), buffer::DiskChange::None);
}

TEST(DiskSave, QuitThroughTheQuestionQuitsOnlyAfterOverwrite) {
  ScratchDir d;
  std::string p = d.file("notes.md", "old\n");
  auto a = editing(p);
  d.file("notes.md", "theirs\n");
  a->handle(key(term::KeyCtrlQ));
  a->handle(rune(U's'));
  ASSERT_TRUE(shows(*a, "Overwrite it?")) << frame(*a);
  a->handle(key(term::KeyEsc));
  EXPECT_FALSE(a->Quitting());
  EXPECT_EQ(slurp(p), "theirs\n");
  a->handle(key(term::KeyCtrlQ));
  a->handle(rune(U's'));
  a->handle(rune(U'o'));
  EXPECT_EQ(slurp(p), "mine old\n");
  EXPECT_TRUE(a->Quitting());
}

TEST(DiskSave, DeletedFileIsWrittenBack) {
  ScratchDir d;
  std::string p = d.file("notes.md", "old\n");
  auto a = editing(p);
  std::filesystem::remove(p);
  a->handle(key(term::KeyCtrlS));
  EXPECT_EQ(a->Top(), nullptr);
  EXPECT_EQ(slurp(p), "mine old\n");
  EXPECT_FALSE(a->Docs().buf().Modified());
}

// One file under three names is one document, whichever name comes first,
// and Save As onto any of its names from another tab is refused.
TEST(OneFile, LinksAndOtherNamesShareOneTab) {
  ScratchDir d;
  std::string real = d.file("real.md", "real\n");
  std::string link = d.path + "/link.md", hard = d.path + "/hard.md";
  ASSERT_EQ(symlink("real.md", link.c_str()), 0);
  ASSERT_EQ(::link(real.c_str(), hard.c_str()), 0);
  for (const auto& first : {real, link, hard}) {
    Config cfg;
    cfg.Files = {first, real, link, hard, d.path + "/./real.md"};
    auto a = headlessApp(80, 24, cfg);
    EXPECT_EQ(a->Docs().Count(), 1) << first;
  }

  Config cfg;
  cfg.Files = {real};
  auto a = headlessApp(80, 24, cfg);
  a->Do(ActNew);
  for (const auto& other : {link, hard}) {
    openPath(*a, other);
    EXPECT_EQ(a->Docs().Count(), 2) << other;
    EXPECT_EQ(a->Docs().Current(), 0) << other;
  }

  a->Docs().Select(1);
  typeString(*a, "other tab");
  for (const auto& other : {link, hard}) {
    doSave(*a, other);
    EXPECT_EQ(a->Top(), nullptr) << frame(*a);
    EXPECT_EQ(a->Message().Text, "Could not save: " + sys::Base(other) + " is open in another tab");
  }
  EXPECT_EQ(slurp(real), "real\n");
}

// An app on a clock the test moves, with path open and its first look at
// the file taken.
struct Watching {
  App::Clock::time_point now{std::chrono::hours(1)};
  std::unique_ptr<App> a;
  explicit Watching(const std::string& path) {
    Config cfg;
    cfg.Files = {path};
    a = headlessApp(80, 24, cfg);
    a->SetClock([this] { return now; });
    a->tick();
  }
  void wait(int seconds) {
    now += std::chrono::seconds(seconds);
    a->tick();
  }
};

TEST(DiskNotice, UnmodifiedReloadsOnTheNextLookKeepingTheCursor) {
  ScratchDir d;
  std::string p = d.file("notes.md", "1\n2\n3\n4\n");
  Watching w(p);
  App& a = *w.a;
  a.Docs().view().MoveToLine(3, false);
  d.file("notes.md", "one\ntwo\nthree\nfour\nfive\n");
  w.wait(1);  // not yet due
  EXPECT_EQ(a.Docs().buf().Text(), "1\n2\n3\n4\n");
  w.wait(1);
  EXPECT_EQ(a.Docs().buf().Text(), "one\ntwo\nthree\nfour\nfive\n");
  EXPECT_EQ(a.Message().Text, "Reloaded notes.md: it changed on disk");
  EXPECT_EQ(a.Docs().view().Cursor.Line, 2);
  EXPECT_FALSE(a.Docs().buf().Modified());

  // The reloaded document is watched like the one it replaced.
  typeString(a, "x");
  d.file("notes.md", "changed again\n");
  w.wait(2);
  EXPECT_EQ(a.Message().Text, "notes.md changed on disk; saving will ask before overwriting");
  a.handle(key(term::KeyCtrlZ));

  // Gone: told once, and the text stays.
  std::filesystem::remove(p);
  w.wait(2);
  EXPECT_EQ(a.Message().Text, "notes.md was deleted on disk; saving will write it back");
  a.Notify(msgInfo, "");
  w.wait(2);
  EXPECT_TRUE(a.Message().Text.empty());
  EXPECT_EQ(a.Docs().buf().Text(), "one\ntwo\nthree\nfour\nfive\n");
}

TEST(DiskNotice, ModifiedIsWarnedOnceAndKeepsItsText) {
  ScratchDir d;
  std::string p = d.file("notes.md", "old\n");
  Watching w(p);
  App& a = *w.a;
  typeString(a, "mine ");
  d.file("notes.md", "theirs\n");
  w.wait(2);
  EXPECT_EQ(a.Message().Text, "notes.md changed on disk; saving will ask before overwriting");
  EXPECT_EQ(a.Message().Kind, msgAlert);
  a.Notify(msgInfo, "");
  d.file("notes.md", "theirs again\n");  // still the same news
  w.wait(2);
  EXPECT_TRUE(a.Message().Text.empty());
  EXPECT_EQ(a.Docs().buf().Text(), "mine old\n");
  a.handle(key(term::KeyCtrlS));
  EXPECT_TRUE(shows(a, "Overwrite it?"));
}

TEST(DiskNotice, FocusAndTabSwitchLookAtOnce) {
  ScratchDir d;
  std::string p = d.file("notes.md", "old\n");
  std::string q = d.file("other.md", "other\n");
  Config cfg;
  cfg.Files = {p, q};
  auto a = headlessApp(80, 24, cfg);
  App::Clock::time_point now{std::chrono::hours(1)};
  a->SetClock([&] { return now; });
  a->tick();

  d.file("notes.md", "from elsewhere\n");
  term::Event focus;
  focus.Kind = term::EventFocus;
  focus.Focused = true;
  a->handle(focus);
  EXPECT_EQ(a->Docs().buf().Text(), "from elsewhere\n");

  a->Do(ActNextTab);
  a->handle(rune(U'x'));  // any event after the switch
  d.file("notes.md", "and again\n");
  a->Do(ActPrevTab);
  a->handle(key(term::KeyRight));
  EXPECT_EQ(a->Docs().Current(), 0);
  EXPECT_EQ(a->Docs().buf().Text(), "and again\n");
  EXPECT_EQ(a->Message().Text, "Reloaded notes.md: it changed on disk");
}

}  // namespace
}  // namespace kiv::ui::testing
