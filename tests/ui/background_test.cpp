// Slow work off the main loop: the worker, saves written from snapshots
// while the keys go on, recovery copies kept while typing, and large files
// compared and reloaded on the worker.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "buffer/recovery.h"
#include "sys/file.h"
#include "sys/process.h"
#include "ui/disk.h"
#include "ui/files.h"
#include "ui/fixture.h"
#include "ui/recovery.h"
#include "ui/worker.h"

namespace kiv::ui::testing {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& p) {
  auto r = sys::ReadFile(p, 64 << 20);
  return r ? *r : "<missing>";
}

// Holds the worker until released, so a test decides when the work queued
// behind it runs.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  void hold(Worker& w) {
    w.Post([f = opened]() -> Worker::Done {
      f.wait();
      return nullptr;
    });
  }
  void release() { open.set_value(); }
};

// An app on a clock the test moves, with its worker on its own thread.
struct Running {
  App::Clock::time_point now{std::chrono::hours(1)};
  std::unique_ptr<App> a;
  explicit Running(Config cfg, bool threaded = true) {
    a = headlessApp(80, 24, std::move(cfg));
    a->Background().SetInline(!threaded);
    a->SetClock([this] { return now; });
    a->tick();
  }
  void wait(std::chrono::milliseconds ms) {
    now += ms;
    a->tick();
  }
  // The loop's look right after keys were handled.
  void looked() { wait(std::chrono::milliseconds(0)); }
  void finish() { a->Background().Finish(*a); }
};

TEST(Worker, CallbacksRunOnTheLoopInOrderAfterTheirJobs) {
  auto app = headlessApp(80, 24);
  Worker w;
  std::vector<std::string> log;
  std::atomic<int> ran{0};
  const auto loop = std::this_thread::get_id();
  for (int i = 0; i < 3; i++) {
    w.Post([&, i]() -> Worker::Done {
      EXPECT_NE(std::this_thread::get_id(), loop);
      ran++;
      return [&, i](Context& c) {
        EXPECT_EQ(std::this_thread::get_id(), loop);
        log.push_back("done " + std::to_string(i));
        // A callback may queue more; it runs after everything before it.
        if (i == 0) c.Background().Post([&]() -> Worker::Done { return [&](Context&) { log.push_back("later"); }; });
      };
    });
  }
  EXPECT_TRUE(log.empty()) << "a callback ran before Collect";
  w.Wait();
  EXPECT_EQ(ran, 3);
  EXPECT_TRUE(w.Busy()) << "callbacks still wait";
  // The app's own worker took "later": run both until nothing is left.
  w.Finish(*app);
  app->Background().Finish(*app);
  EXPECT_EQ(log, (std::vector<std::string>{"done 0", "done 1", "done 2", "later"}));
  EXPECT_FALSE(w.Busy());
}

// The save writes what the text was at Ctrl+S; keys typed meanwhile land
// in the buffer, keep it modified, and quitting waits for the save.
TEST(BackgroundSave, TypingDuringTheSaveStaysModifiedAndQuitWaits) {
  ScratchDir d;
  std::string doc = d.file("a.md", "old\n");
  Config cfg;
  cfg.Files = {doc};
  for (bool typeDuring : {true, false}) {
    SCOPED_TRACE(typeDuring ? "typed during the save" : "nothing typed");
    d.file("a.md", "old\n");
    Running r(cfg);
    App& a = *r.a;
    typeString(a, "a");
    Gate g;
    g.hold(a.Background());
    a.handle(key(term::KeyCtrlS));
    if (typeDuring) typeString(a, "b");
    r.wait(std::chrono::milliseconds(100));
    EXPECT_NE(a.Message().Text, "Saving a.md\u2026");
    r.wait(std::chrono::milliseconds(500));
    EXPECT_EQ(a.Message().Text, "Saving a.md\u2026");
    a.handle(key(term::KeyCtrlQ));
    EXPECT_FALSE(a.Quitting());
    EXPECT_EQ(a.Top(), nullptr) << "asked about unsaved text before the save ended";
    EXPECT_EQ(slurp(doc), "old\n");
    g.release();
    r.finish();
    EXPECT_EQ(slurp(doc), "aold\n");
    EXPECT_EQ(a.Docs().buf().Modified(), typeDuring);
    EXPECT_EQ(a.Quitting(), !typeDuring);
    EXPECT_EQ(shows(a, "has unsaved changes"), typeDuring) << frame(a);
    if (typeDuring) {
      EXPECT_EQ(a.Docs().buf().Text(), "abold\n");
      a.handle(key(term::KeyEsc));
      a.handle(key(term::KeyCtrlZ));  // back to the text the save wrote
      EXPECT_FALSE(a.Docs().buf().Modified());
    }
  }
}

// A failed save says so, leaves the document as it was and runs no
// continuation.
TEST(BackgroundSave, FailureIsReportedAndStopsTheContinuation) {
  ScratchDir d;
  std::string doc = d.file("a.md", "old\n");
  fs::create_directory(d.path + "/dir.md");
  Config cfg;
  cfg.Files = {doc};
  Running r(cfg);
  App& a = *r.a;
  typeString(a, "x");
  bool continued = false;
  doSave(a, d.path + "/dir.md", [&](Context&) { continued = true; });
  a.handle(rune(U'y'));  // replace it
  r.finish();
  EXPECT_EQ(a.Message().Text, "Could not save: \"" + d.path + "/dir.md\" is a directory");
  EXPECT_EQ(a.Message().Kind, msgAlert);
  EXPECT_FALSE(continued);
  EXPECT_TRUE(a.Docs().buf().Modified());
  EXPECT_EQ(a.Docs().buf().Path(), doc);
  EXPECT_EQ(slurp(doc), "old\n");
  EXPECT_FALSE(a.Docs().tab().saving);
}

// A full disk is told about the document, not the temporary file the
// failing write went to.
TEST(BackgroundSave, AFullDiskNamesTheDocument) {
  ScratchDir d;
  std::string doc = d.file("a.md", "old\n");
  Config cfg;
  cfg.Files = {doc};
  Running r(cfg);
  App& a = *r.a;
  typeString(a, "x");
  sys::SetFaultHook([](sys::FileOp op, const std::string&) { return op == sys::FileOp::Write ? ENOSPC : 0; });
  a.handle(key(term::KeyCtrlS));
  r.finish();
  sys::SetFaultHook(nullptr);
  EXPECT_EQ(a.Message().Text, "Could not save a.md: no space left on device");
  EXPECT_EQ(slurp(doc), "old\n");
  EXPECT_TRUE(a.Docs().buf().Modified());
}

// Save As onto another name of the document's own file saves the
// document: no "Replace it?" as if it were another file, no second tab.
TEST(BackgroundSave, SaveAsOntoALinkToItsOwnFileSavesIt) {
  ScratchDir d;
  std::string real = d.file("real.md", "real\n");
  std::string link = d.path + "/link.md", hard = d.path + "/hard.md";
  ASSERT_EQ(symlink("real.md", link.c_str()), 0);
  ASSERT_EQ(::link(real.c_str(), hard.c_str()), 0);
  Config cfg;
  cfg.Files = {real};
  auto a = headlessApp(80, 24, cfg);
  for (const auto& other : {link, hard}) {
    SCOPED_TRACE(other);
    typeString(*a, "x");
    doSave(*a, other);
    a->Background().Finish(*a);
    EXPECT_EQ(a->Top(), nullptr) << frame(*a);
    EXPECT_FALSE(a->Docs().buf().Modified());
    EXPECT_EQ(a->Docs().Count(), 1);
    EXPECT_EQ(a->Docs().buf().Path(), real);
    EXPECT_EQ(slurp(hard), slurp(real));
  }
  EXPECT_EQ(slurp(real), "xxreal\n");
  EXPECT_TRUE(fs::is_symlink(link));
}

std::string mine(const std::string& name) { return buffer::RecoveryPath(name); }

// A copy is written once typing pauses, or after a few seconds (or a few
// hundred changes) of typing that never pauses; it goes once the text is back to the saved one, saved or closed.
TEST(KeepRecovery, CopiedAfterAPauseOrWhileTypingGoesOn) {
  ScratchDir d;
  std::string doc = d.file("a.md", "old\n");
  Config cfg;
  cfg.Files = {doc};
  Running r(cfg);
  App& a = *r.a;
  typeString(a, "x");
  r.looked();
  r.wait(kKeepIdle - std::chrono::milliseconds(100));
  r.finish();
  EXPECT_FALSE(fs::exists(mine(doc)));
  r.wait(std::chrono::milliseconds(100));
  r.finish();
  EXPECT_EQ(slurp(mine(doc)), "xold\n");

  // Typing every second never pauses long enough; the copy still comes.
  auto start = r.now;
  std::string typed = "x";
  while (slurp(mine(doc)) == "xold\n" && r.now - start < std::chrono::seconds(40)) {
    typeString(a, "y");
    typed += "y";
    r.wait(std::chrono::seconds(1));
    r.finish();
  }
  EXPECT_LE(r.now - start, kKeepEvery + std::chrono::seconds(1));
  EXPECT_EQ(slurp(mine(doc)), typed + "old\n");

  // A burst of changes is copied at once, before any pause or the clock.
  r.wait(kKeepIdle);
  r.finish();
  std::string burst(kKeepChanges, 'b');
  typeString(a, burst);
  r.looked();
  r.finish();
  EXPECT_EQ(slurp(mine(doc)).substr(0, typed.size() + burst.size()), typed + burst);

  // Undone back to the saved text: the copy is stale.
  for (int i = 0; i < 100 && a.Docs().buf().Modified(); i++) a.handle(key(term::KeyCtrlZ));
  r.looked();
  r.finish();
  EXPECT_FALSE(fs::exists(mine(doc)));

  // Saved: gone with the save.
  typeString(a, "z");
  r.looked();
  r.wait(kKeepIdle);
  r.finish();
  ASSERT_TRUE(fs::exists(mine(doc)));
  a.handle(key(term::KeyCtrlS));
  r.finish();
  EXPECT_FALSE(fs::exists(mine(doc)));
  EXPECT_EQ(slurp(doc), "zold\n");
}

// Untitled documents keep one recovery name for their lifetime: closing
// the first does not hand its name to the second.
TEST(KeepRecovery, UntitledDocumentsKeepTheirNames) {
  ScratchDir d;
  std::string cwd = fs::current_path().string();
  fs::current_path(d.path);
  {
    Running r(Config{});
    App& a = *r.a;
    typeString(a, "one");
    a.Do(ActNew);
    typeString(a, "two");
    r.looked();
    r.wait(kKeepIdle);
    r.finish();
    const std::string first = mine(d.path + "/untitled.md"), second = mine(d.path + "/untitled-2.md");
    EXPECT_EQ(slurp(first), "one\n");
    EXPECT_EQ(slurp(second), "two\n");
    a.Docs().Select(0);
    a.handle(key(term::KeyCtrlW));
    a.handle(rune(U'd'));  // discard
    typeString(a, "!");
    r.looked();
    r.wait(kKeepIdle);
    r.finish();
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(slurp(second), "two!\n");
    auto rec = a.WriteRecovery();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].file, second);
    // Saved under a name: both the untitled copy and the new name's go.
    doSave(a, d.path + "/named.md");
    r.finish();
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(mine(d.path + "/named.md")));
  }
  fs::current_path(cwd);
}

// A large file whose time moved but size stayed is read on the worker, for
// the look every few seconds and for the check before a save; the answer
// acts as a look on the loop would.
TEST(LargeFile, ComparedOnTheWorker) {
  struct Case {
    const char* name;
    char fill;  // the byte the file is rewritten with
    bool save;  // Ctrl+S on a modified document, or the periodic look
    const char* message;
  };
  const Case cases[] = {
      {"look, same bytes", 'a', false, ""},
      {"look, other bytes", 'b', false, "Reloaded big.md: it changed on disk"},
      {"save, same bytes", 'a', true, "Saved big.md"},
      {"save, other bytes", 'b', true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d;
    std::string doc = d.file("big.md", std::string(kReadOnWorker, 'a'));
    Config cfg;
    cfg.Files = {doc};
    Running r(cfg);
    App& a = *r.a;
    if (c.save) typeString(a, "x");
    int64_t before = a.Docs().buf().Disk().ModTimeNs;
    Gate g;
    g.hold(a.Background());
    d.file("big.md", std::string(kReadOnWorker, c.fill));
    auto t = std::filesystem::last_write_time(doc);
    std::filesystem::last_write_time(doc, t + std::chrono::seconds(5));
    if (c.save) {
      a.handle(key(term::KeyCtrlS));
      EXPECT_TRUE(a.Docs().tab().saving);
    } else {
      r.wait(std::chrono::seconds(2));
      EXPECT_TRUE(a.Docs().tab().diskLooking) << "the file was read on the loop";
    }
    g.release();
    r.finish();
    EXPECT_FALSE(a.Docs().tab().diskLooking);
    EXPECT_FALSE(a.Docs().tab().saving);
    EXPECT_EQ(a.Message().Text, c.message);
    const bool asked = shows(a, "Overwrite it?");
    EXPECT_EQ(asked, c.save && c.fill != 'a');
    std::string first = a.Docs().buf().LineText(0).substr(0, 2);
    EXPECT_EQ(first, c.save ? "xa" : std::string(2, c.fill));
    // Same bytes: the new time is remembered, so the next look reads nothing.
    if (c.fill == 'a') {
      EXPECT_NE(a.Docs().buf().Disk().ModTimeNs, before);
    }
  }
}

// A large file is read again on the worker, for Ctrl+R and for the look
// that finds it changed: keys handled meanwhile count (the cursor's line
// is taken when the new text comes in), an edit or a save meanwhile keeps
// the text typed, and a file gone meanwhile is not read as empty.
TEST(LargeFile, ReloadedOnTheWorker) {
  struct Case {
    const char* name;
    bool look;  // the periodic look rather than Ctrl+R
    std::function<void(App&, const std::string& doc)> meanwhile;
    const char* first;  // the first line after
    int64_t line;       // the cursor's line after
    const char* message;
  };
  const Case cases[] = {
      {"Ctrl+R, a move meanwhile", false, [](App& a, const std::string&) { a.handle(key(term::KeyDown)); },
       "theirs 0", 501, "Reloaded big.md"},
      {"the look, a move meanwhile", true, [](App& a, const std::string&) { a.handle(key(term::KeyDown)); },
       "theirs 0", 501, "Reloaded big.md: it changed on disk"},
      {"typing meanwhile", false, [](App& a, const std::string&) { typeString(a, "x"); }, "line 0", 500,
       "Did not reload big.md: it changed while the file was read"},
      {"the file gone", false, [](App&, const std::string& doc) { fs::remove(doc); }, "line 0", 500,
       "Could not reload: big.md is gone"},
  };
  std::string ours, theirs;
  for (int i = 0; ours.size() < 2 * kLoadOnWorker; i++) {
    ours += "line " + std::to_string(i) + "\n";
    theirs += "theirs " + std::to_string(i) + "\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d;
    std::string doc = d.file("big.md", ours);
    Config cfg;
    cfg.Files = {doc};
    Running r(cfg);
    App& a = *r.a;
    a.Docs().view().MoveToLine(501, false);
    const buffer::Buffer* before = &a.Docs().buf();
    Gate g;
    g.hold(a.Background());
    d.file("big.md", theirs);
    if (c.look) {
      r.wait(std::chrono::seconds(2));
    } else {
      a.handle(key(term::KeyCtrlR));
    }
    EXPECT_EQ(&a.Docs().buf(), before) << "read on the loop";
    EXPECT_EQ(a.Message().Text, "Reloading big.md\u2026");
    c.meanwhile(a, doc);
    g.release();
    r.finish();
    EXPECT_FALSE(a.Docs().tab().diskLooking);
    EXPECT_EQ(a.Docs().buf().LineText(0).substr(0, 8), std::string(c.first).substr(0, 8));
    EXPECT_EQ(a.Docs().view().Cursor.Line, c.line);
    EXPECT_EQ(a.Message().Text, c.message);
    if (std::string(c.first) == "theirs 0") {
      EXPECT_FALSE(a.Docs().buf().Modified());
      EXPECT_FALSE(a.Docs().buf().CanUndo()) << "a reload starts a new history, as it always did";
    }
  }

  // The tab closed meanwhile: the text read is let go.
  ScratchDir d;
  std::string doc = d.file("big.md", ours);
  Config cfg;
  cfg.Files = {doc, d.file("small.md", "small\n")};
  Running r(cfg);
  App& a = *r.a;
  Gate g;
  g.hold(a.Background());
  a.handle(key(term::KeyCtrlR));
  a.handle(key(term::KeyCtrlW));
  g.release();
  r.finish();
  ASSERT_EQ(a.Docs().Count(), 1);
  EXPECT_EQ(a.Docs().buf().Text(), "small\n");
}

}  // namespace
}  // namespace kiv::ui::testing
