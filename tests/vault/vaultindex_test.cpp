// The editor's side of the vault index: building on request off the loop,
// its messages, and rebuilding for a note saved after the build.
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "ui/fixture.h"
#include "ui/vaultindex.h"

namespace kiv::ui::testing {
namespace {

namespace fs = std::filesystem;

TEST(VaultMessages, DurationsAndShortenedFolders) {
  using std::chrono::milliseconds;
  struct {
    std::chrono::nanoseconds d;
    std::string want;
  } durations[] = {
      {std::chrono::nanoseconds(0), "0s"},          {std::chrono::microseconds(400), "0s"},
      {std::chrono::microseconds(849600), "850ms"}, {milliseconds(1204), "1.204s"},
      {milliseconds(2000), "2s"},                   {milliseconds(62500), "1m2.5s"},
      {milliseconds(3600000), "1h0m0s"},
  };
  for (const auto& c : durations) EXPECT_EQ(formatDuration(c.d), c.want) << c.d.count();
  EXPECT_EQ(shortenLeft("/short", 40), "/short");
  // The expected tails suggest the width counts the "…" as one and bytes otherwise. Width 6 leaves
  // five bytes, "fghij". For "/aéé" at width 4, the last three bytes begin inside the first "é",
  // so only one "é" is kept.
  EXPECT_EQ(shortenLeft("/abcdefghij", 6), "…fghij");
  // Never half a character: "é" is two bytes.
  EXPECT_EQ(shortenLeft("/aéé", 4), "…é");
}

// Counts how often the ready callback runs and records the note count of the index it was handed.
// Tests use it to tell whether Ensure answered at all, and from which build. The lambda captures
// this, so a Ready must outlive every Ensure it is passed to. Each test waits before its Ready
// goes out of scope.
struct Ready {
  int calls = 0;
  size_t notes = 0;
  VaultIndex::Ready fn() {
    return [this](Context&, const vault::Index& ix) {
      ++calls;
      notes = ix.Notes.size();
    };
  }
};

TEST(VaultIndexing, BuildsOffTheLoopAndReportsIt) {
  ScratchDir d;
  d.file("a.md", "[[b]]");
  d.file("b.md", "");
  Config cfg;
  cfg.Vault = d.path;
  auto a = headlessApp(120, 10, cfg);
  Ready r;
  // Ensure returns while the build is still pending. The "Indexing" message is already set before
  // Wait is called.
  a->Vault().Ensure(*a, false, r.fn());
  EXPECT_EQ(a->Message().Text, "Indexing " + d.path + "…");
  EXPECT_EQ(a->Message().Kind, msgInfo);
  // Wait blocks until the background build is done and delivered. After that the message is final
  // and the callback has run once.
  a->Vault().Wait(*a);
  // The elapsed time varies from run to run, so only the shape of the message is matched.
  EXPECT_TRUE(std::regex_match(a->Message().Text, std::regex("Indexed 2 notes in [0-9.]+m?s"))) << a->Message().Text;
  EXPECT_EQ(a->Message().Kind, msgOK);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.notes, 2u);
  // Up to date: answered at once, no build.
  a->Vault().Ensure(*a, false, r.fn());
  EXPECT_FALSE(a->Vault().Building());
  EXPECT_EQ(r.calls, 2);

  // The rescan tells how the count changed.
  d.file("c.md", "");
  // ActReindex rebuilds even though the index is current. "(+1)" is the change from the previous
  // count of 2.
  a->Do(ActReindex);
  a->Vault().Wait(*a);
  EXPECT_EQ(a->Message().Text, "Rescanned " + d.path + ": 3 notes (+1)");
}

TEST(VaultIndexing, AFolderThatCannotBeIndexed) {
  ScratchDir d;
  Config cfg;
  // The vault folder does not exist, so the build fails on stat. Only the folder in the headline
  // is shortened to 40; the stat error repeats the full path.
  cfg.Vault = d.path + "/missing";
  auto a = headlessApp(120, 10, cfg);
  Ready r;
  a->Vault().Ensure(*a, false, r.fn());
  a->Vault().Wait(*a);
  EXPECT_EQ(a->Message().Text, "Cannot index " + shortenLeft(cfg.Vault, 40) + ": stat " + cfg.Vault +
                                   ": no such file or directory");
  EXPECT_EQ(a->Message().Kind, msgAlert);
  EXPECT_EQ(r.calls, 0);
  // A failed build calls no callback and leaves no current index.
  EXPECT_EQ(a->Vault().Current(), nullptr);
}

TEST(VaultIndexing, ANoteSavedAfterTheBuildIsFound) {
  ScratchDir d;
  // No Vault is configured, so the root comes from the open file's folders. Root is expected to be
  // d.path, where the .obsidian folder is made, not "sub".
  fs::create_directory(d.path + "/.obsidian");
  fs::create_directory(d.path + "/sub");
  d.file("a.md", "[[new]]");
  std::string note = d.path + "/sub/new.md";
  Config cfg;
  cfg.Files = {note};
  auto a = headlessApp(120, 10, cfg);
  a->Vault().Ensure(*a, false);
  a->Vault().Wait(*a);
  ASSERT_NE(a->Vault().Current(), nullptr);
  EXPECT_EQ(a->Vault().Current()->Root, d.path);
  // sub/new.md is not on disk yet, so the first build cannot contain it.
  EXPECT_EQ(a->Vault().Current()->Find(note), std::nullopt);

  typeString(*a, "[[a]]");
  // Ctrl-S writes the buffer to the configured file, creating sub/new.md, which links to a.
  a->handle(key(term::KeyCtrlS));
  ASSERT_TRUE(fs::exists(note));
  Ready r;
  // The same Ensure call that answered at once before now builds again, because a note was saved
  // after the last build.
  a->Vault().Ensure(*a, false, r.fn());
  a->Vault().Wait(*a);
  ASSERT_EQ(r.notes, 2u);
  const vault::Index& ix = *a->Vault().Current();
  ASSERT_TRUE(ix.Find(note).has_value());
  // a.md is note 0 and links [[new]], so it is new.md's only backlink.
  EXPECT_EQ(ix.Backlinks[*ix.Find(note)], std::vector<int>{0});
}

}  // namespace
}  // namespace kiv::ui::testing
