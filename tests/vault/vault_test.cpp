/*
 * Tests the vault index: which file names count as notes, how the vault root is found, what Build
 * records for each note (title, tags, word count, links), how link targets resolve to notes, the
 * backlink and neighbour graph, lookup by file path, the folder walk's limits and its handling of
 * linked folders and special files, staleness, and that Rebuild after a run of changes equals a
 * fresh Build. Helpers write a scratch vault from a map of relative paths to text and build it; a
 * failed build becomes a test failure and an empty index, so each test goes on to its own checks.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "support/helpers.h"
#include "vault/internal.h"
#include "vault/vault.h"

namespace kiv::vault {
namespace {

namespace fs = std::filesystem;

}  // namespace

// gtest prints a failing Link through this overload, found by argument-dependent lookup because it
// lives in Link's namespace; it shows target, section, the two flags, line and the resolved note
// index.
void PrintTo(const Link& l, std::ostream* os) {
  *os << "{" << l.Target << "#" << l.Section << (l.Embed ? " embed" : "") << (l.Wiki ? " wiki" : "") << " line "
      << l.Line << " to " << l.To << "}";
}

namespace {

// A scratch vault: files by relative path and text.
std::string makeVault(const std::string& name, const std::map<std::string, std::string>& files) {
  std::string root = testing::FreshDir("vault-" + name);
  for (const auto& [rel, text] : files) {
    fs::path p = fs::path(root) / rel;
    // Parent folders are made before each write so nested paths such as "sub/deep/n.md" can be
    // created; binary mode keeps "\r\n" and raw bytes exactly as given.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  return root;
}

Index build(const std::string& root) {
  auto ix = Build(root, markdown::Options{});
  // A failed build is reported here yet still yields an empty Index, so the calling test keeps
  // running.
  EXPECT_TRUE(ix.ok()) << ix.error().Message();
  return ix.ok() ? std::move(*ix) : Index{};
}

std::vector<std::string> rels(const Index& ix) {
  std::vector<std::string> out;
  for (const Note& n : ix.Notes) out.push_back(n.Rel);
  return out;
}

int noteOf(const Index& ix, const std::string& rel) {
  for (size_t i = 0; i < ix.Notes.size(); ++i) {
    if (ix.Notes[i].Rel == rel) return static_cast<int>(i);
  }
  // An unknown name fails the test without stopping it, and -1 is returned.
  ADD_FAILURE() << "no note " << rel;
  return -1;
}

// Where a link to target from the note at `from` leads; "" when nowhere.
std::string resolved(const Index& ix, const std::string& target, const std::string& from) {
  // lookup gives a note index or nothing; the empty string stands for an unresolved target.
  auto n = lookup(ix, target, from);
  return n ? ix.Notes[*n].Rel : "";
}

// The internal tables byRel, byBase and places are compared too, so an incremental rebuild must
// match a full build in its lookup state, not only in its notes and graph.
void expectSame(const Index& a, const Index& b) {
  EXPECT_EQ(a.Root, b.Root);
  EXPECT_EQ(a.IsObsidian, b.IsObsidian);
  EXPECT_EQ(a.Truncated, b.Truncated);
  ASSERT_EQ(a.Notes.size(), b.Notes.size());
  for (size_t i = 0; i < a.Notes.size(); ++i) EXPECT_EQ(a.Notes[i], b.Notes[i]) << a.Notes[i].Rel;
  EXPECT_EQ(a.Backlinks, b.Backlinks);
  EXPECT_EQ(a.Unresolved, b.Unresolved);
  EXPECT_EQ(a.Tags, b.Tags);
  EXPECT_EQ(a.byRel, b.byRel);
  EXPECT_EQ(a.byBase, b.byBase);
  EXPECT_EQ(a.places, b.places);
}

TEST(VaultNames, NotesPathsAndTargets) {
  for (auto [name, note] : std::vector<std::pair<std::string, bool>>{
           {"README.MD", true}, {"a.Markdown", true}, {"x/y.qmd", true}, {"n.RMD", true},
           {"a.txt", false}, {"noext", false}, {"md", false}, {"dir.md/file", false}}) {
    // Extensions match without regard to case, and only the final name counts: "dir.md/file" is no
    // note, and "md" has no extension at all.
    EXPECT_EQ(IsNote(name), note) << name;
  }
  // Backslashes become slashes, letters are lower-cased including non-ASCII ones, and a trailing
  // slash is dropped.
  EXPECT_EQ(normalize("\\Sub\\Ünï/Note.MD/"), "sub/ünï/note.md");
  // Only the last extension of the final path step goes; a dot in a folder name stays.
  EXPECT_EQ(stripExt("a.b/c.tar.gz"), "a.b/c.tar");
  EXPECT_EQ(stripExt("a.b/c"), "a.b/c");
  // "." and ".." are resolved as text; a ".." that climbs above the start is kept, so three ups
  // from two folders leave "../c/d".
  EXPECT_EQ(cleanRel("a/b/../../../c/./d"), "../c/d");
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"my%20note", "my note"}, {"%41%6a", "Aj"}, {"100%", "100%"}, {"%zz%4", "%zz%4"}, {"plain", "plain"}}) {
    // Only a "%" followed by two hex digits is decoded; a trailing "%" or bad digits stay as
    // written.
    EXPECT_EQ(unescapePercent(in), out) << in;
  }
  for (auto [dest, target] : std::vector<std::pair<std::string, std::string>>{
           {"../other.md", "../other.md"}, {" my%20note.md#part ", "my note.md"}, {"https://x.org/a.md", ""},
           {"HTTP://X", ""}, {"#heading", ""}, {"mailto:a@b", ""}, {"obsidian://open", ""}, {"%20#x", ""},
           {"", ""}}) {
    // Spaces are trimmed, the "#" part dropped and escapes decoded; destinations with a scheme,
    // bare fragments and ones left blank, such as "%20#x", give no value, shown here as "".
    auto t = localTarget(dest);
    EXPECT_EQ(t.value_or(""), target) << dest;
  }
}

TEST(VaultRoot, NearestObsidianFolderElseOwnFolder) {
  std::string root = makeVault("root", {{"notes/.obsidian/app.json", "{}"}, {"notes/sub/doc.md", "x"},
                                        {"plain/doc.md", "x"}});
  // The nearest ancestor holding an .obsidian folder is the root, paired with true; without one
  // the document's own folder is used, with false, even for a file not yet created.
  EXPECT_EQ(FindRoot(root + "/notes/sub/doc.md"), std::make_pair(root + "/notes", true));
  EXPECT_EQ(FindRoot(root + "/notes/sub"), std::make_pair(root + "/notes", true));
  EXPECT_EQ(FindRoot(root + "/plain/doc.md"), std::make_pair(root + "/plain", false));
  EXPECT_EQ(FindRoot(root + "/plain/new.md").first, root + "/plain");
}

TEST(VaultBuild, IndexesNotesOnlyAndSkipsHiddenAndVendoredFolders) {
  std::string root = makeVault("walk", {{"README.MD", ""}, {"a.Markdown", ""}, {"a.txt", ""}, {"noext", ""},
                                        {".hidden.md", ""}, {".obsidian/x.md", ""}, {"node_modules/x.md", ""},
                                        {"Vendor/x.md", ""}, {"sub/deep/n.md", ""}, {"vendor.md", ""}});
  Index ix = build(root);
  EXPECT_EQ(ix.Root, root);
  // The walk writes ".obsidian/x.md", so an .obsidian folder exists at the root.
  EXPECT_TRUE(ix.IsObsidian);
  // Hidden files and folders and the node_modules and Vendor folders are skipped, while a note
  // merely named vendor.md is kept; the order puts "README.MD" before "a.Markdown", byte order.
  EXPECT_EQ(rels(ix), (std::vector<std::string>{"README.MD", "a.Markdown", "sub/deep/n.md", "vendor.md"}));
  EXPECT_FALSE(ix.Truncated);

  // A file names its folder; a missing folder fails.
  EXPECT_EQ(build(root + "/README.MD").Root, root);
  // A path under a missing folder fails with a not-exist error instead of giving an empty index.
  auto missing = Build(root + "/nowhere/x", markdown::Options{});
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().NotExist()) << missing.error().Message();
}

TEST(VaultBuild, TitlesTagsWordsAndLinks) {
  std::string root = makeVault("note", {
      {"meta.md", "---\ntitle: '  From Meta '\ntags: [fm]\n---\n# Heading\n\nthree words here #inline\n"},
      {"head.md", "Intro\n\n## Two\n\n# First *one*\n\n# Second\n"},
      {"bom.md", "\xEF\xBB\xBF---\ntitle: Behind A Mark\n---\nbody\n"},
      {"table.md", "| one two | *three* |\n|---|---|\n| four |\n"},
      {"base.md", "no heading [[meta#Heading|see]] ![[pic.png]] [md](head.md#x) ![img](a%20b.png)\n"
                  "[web](https://x.org) [here](#top) [[]]\n"},
  });
  Index ix = build(root);
  const Note& meta = ix.Notes[noteOf(ix, "meta.md")];
  EXPECT_EQ(meta.Title, "From Meta");
  EXPECT_EQ(meta.Tags, (std::vector<std::string>{"fm", "inline"}));
  // "Heading" plus "three words here" makes 4; the front matter is not counted either.
  EXPECT_EQ(meta.Words, 4);  // the tag is no text
  // With no front-matter title the first level-one heading wins over the earlier "## Two", and its
  // emphasis marks are dropped.
  EXPECT_EQ(ix.Notes[noteOf(ix, "head.md")].Title, "First one");
  // A byte-order mark does not hide the front matter.
  EXPECT_EQ(ix.Notes[noteOf(ix, "bom.md")].Title, "Behind A Mark");
  // "one two", "three" and "four" make 4; the delimiter row adds none.
  EXPECT_EQ(ix.Notes[noteOf(ix, "table.md")].Words, 4);  // plain cells and the others alike
  const Note& base = ix.Notes[noteOf(ix, "base.md")];
  // With no front matter or heading the title is the file name without its extension.
  EXPECT_EQ(base.Title, "base");
  // Fields run target, section, embed, wiki, line and resolved note (-1 when none), in order of
  // appearance; the alias "see", the web link, "#top" and the empty [[]] leave nothing behind.
  std::vector<Link> want = {
      {"meta", "Heading", false, true, 0, noteOf(ix, "meta.md")},
      {"pic.png", "", true, true, 0, -1},
      {"head.md", "", false, false, 0, noteOf(ix, "head.md")},
      {"a b.png", "", true, false, 0, -1},
  };
  EXPECT_EQ(base.Links, want);
  EXPECT_EQ(ix.Tags.at("fm"), std::vector<int>{noteOf(ix, "meta.md")});
  // Unresolved counts targets by name, embeds included.
  EXPECT_EQ(ix.Unresolved.at("pic.png"), 1);
  EXPECT_EQ(ix.Unresolved.at("a b.png"), 1);
}

TEST(VaultResolve, TargetsToNotes) {
  std::string root = makeVault("resolve", {
      {"note.md", ""}, {"sub/Note.markdown", ""}, {"other.md", ""}, {"my note.md", ""}, {"sub/n.md", ""},
      {"file.md", ""}, {"v1.2 release.md", ""}, {"a/x.md", ""}, {"b/c/x.md", ""}, {"a/y.md", ""},
      {"b/z.md", ""}, {"p/q.md", ""}, {"r/q.md", ""},
  });
  Index ix = build(root);
  // Targets match regardless of case and prefer the linking note's folder, then the fewest
  // slashes; "x" from b/z.md finds a/x.md (one slash) over b/c/x.md (two), since neither shares
  // folder b.
  struct {
    std::string target, from, want;
  } cases[] = {
      {"Note", "other.md", "note.md"},           // case-insensitive, fewest slashes
      {"NOTE", "sub/n.md", "sub/Note.markdown"},  // same folder wins
      {"note.md", "other.md", "note.md"},
      {"sub/note", "other.md", "sub/Note.markdown"},
      {"../other.md", "sub/n.md", "other.md"},    // relative to the linking note
      {"./n", "sub/n.md", "sub/n.md"},
      {"my note.md", "other.md", "my note.md"},
      {"file.old", "other.md", "file.md"},        // the last extension always goes
      {"v1.2 release", "other.md", "v1.2 release.md"},  // unless the name has it
      {"x", "a/y.md", "a/x.md"},
      {"x", "b/z.md", "a/x.md"},
      {"q", "other.md", "p/q.md"},                // a tie goes to the earlier note
      {"nowhere/else/x", "other.md", "a/x.md"},   // a path falls back to its last step
      {"missing", "other.md", ""},
      {"  ", "other.md", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(ix, c.target, c.from), c.want) << c.target << " from " << c.from;
}

TEST(VaultResolve, BacklinksNeighboursEdgesAndUnresolved) {
  std::string root = makeVault("graph", {
      {"a.md", "[[b]] [[b]] [[a]] [to c](c.md) [[gone]] [[gone]]\n"},
      {"b.md", "[[a]]\n"},
      {"c.md", "[[d]]\n"},
      {"d.md", "alone\n"},
      {"e.md", "[[gone]]\n"},
  });
  Index ix = build(root);
  ASSERT_EQ(rels(ix), (std::vector<std::string>{"a.md", "b.md", "c.md", "d.md", "e.md"}));
  // Each source appears once however often it links, and a note's link to itself counts for
  // nothing: a.md's own [[a]] leaves only b.md (1) in its list.
  EXPECT_EQ(ix.Backlinks, (std::vector<std::vector<int>>{{1}, {0}, {0}, {2}, {}}));
  // Each occurrence counts: two in a.md and one in e.md make 3.
  EXPECT_EQ(ix.Unresolved.at("gone"), 3);
  EXPECT_EQ(ix.Unresolved.size(), 1u);
  // Neighbours joins links in both directions: a links to b and c, giving {1, 2}; c is linked from
  // a and links to d, giving {0, 3}.
  EXPECT_EQ(ix.Neighbours(0), (std::vector<int>{1, 2}));
  EXPECT_EQ(ix.Neighbours(2), (std::vector<int>{0, 3}));
  EXPECT_TRUE(ix.Neighbours(99).empty());
  // Within counts hops from a note, itself included: depth 0 is b alone, depth 2 reaches a and
  // then c, and depth 9 stops at d since nothing connects to e.
  EXPECT_EQ(ix.Within(1, 0), std::vector<int>{1});
  EXPECT_EQ(ix.Within(1, 2), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ix.Within(1, 9), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(ix.Within(-1, 3).empty());
  // Each linked pair is one edge with the lower index first; the flag is true only for a and b,
  // which link to each other.
  EXPECT_EQ(ix.Edges(), (std::vector<Edge>{{0, 1, true}, {0, 2, false}, {2, 3, false}}));
  std::vector<int> sel{2, 3, 1};
  // Of the selection {2, 3, 1} only c and d are linked, whatever order the selection is given in.
  EXPECT_EQ(ix.Edges(sel), (std::vector<Edge>{{2, 3, false}}));
  EXPECT_TRUE(ix.Edges(std::span<const int>{}).empty());
}

TEST(VaultFind, ExactNameBeforeCaseFoldedAndThroughLinks) {
  // Two names differing only in case need a case-sensitive file system; Find takes the exact name
  // first and falls back to a case-folded match, as "SUB/X.md" shows.
  std::string root = makeVault("find", {{"Note.md", "upper"}, {"note.md", "lower"}, {"sub/x.md", ""}});
  fs::create_directory_symlink(root, root + "-link");
  Index ix = build(root);
  ASSERT_EQ(ix.Notes.size(), 3u);
  EXPECT_EQ(ix.Find(root + "/Note.md"), noteOf(ix, "Note.md"));
  EXPECT_EQ(ix.Find(root + "/note.md"), noteOf(ix, "note.md"));
  EXPECT_EQ(ix.Find(root + "/SUB/X.md"), noteOf(ix, "sub/x.md"));
  EXPECT_EQ(ix.Find(root + "/other.md"), std::nullopt);
  EXPECT_EQ(ix.Find(root + "-other/x.md"), std::nullopt);
  // Named through the link, found through the real path and the other way.
  EXPECT_EQ(ix.Find(root + "-link/sub/x.md"), noteOf(ix, "sub/x.md"));
  Index viaLink = build(root + "-link");
  EXPECT_EQ(viaLink.Find(root + "/sub/x.md"), noteOf(viaLink, "sub/x.md"));
  fs::remove(root + "-link");
}

TEST(VaultBuild, LinkedFoldersAreWalkedOnce) {
  std::string root = makeVault("loop", {{"a/n.md", ""}, {"b.md", ""}});
  // a/loop leads back to the root and "twice" to a, yet each real folder is walked once, so n.md
  // appears once and the walk ends.
  fs::create_directory_symlink(root, root + "/a/loop");
  fs::create_directory_symlink(root + "/a", root + "/twice");
  Index ix = build(root);
  EXPECT_EQ(rels(ix), (std::vector<std::string>{"a/n.md", "b.md"}));
}

TEST(VaultBuild, OnlyRegularFilesAreRead) {
  std::string root = makeVault("fifo", {{"ok.md", "fine"}});
  // A pipe, a link to a device and a dangling link all carry a note extension; only the regular
  // file is collected.
  ASSERT_EQ(::mkfifo((root + "/pipe.md").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", root + "/zero.md");
  fs::create_symlink(root + "/absent.md", root + "/dangling.md");
  // Starting from true shows the walk itself clears the flag.
  bool truncated = true;
  auto found = collectNotePaths(root, truncated);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, root + "/ok.md");
  EXPECT_FALSE(truncated);
  EXPECT_EQ(rels(build(root)), std::vector<std::string>{"ok.md"});
}

TEST(VaultBuild, NamesThatAreNotUTF8) {
  std::string root = makeVault("bytes", {{"bad\xFF.md", "words in it"}, {"ok.md", "[[bad\xFF]]"}});
  Index ix = build(root);
  ASSERT_EQ(ix.Notes.size(), 2u);
  const Note& bad = ix.Notes[0];
  EXPECT_EQ(bad.Rel, "bad\xFF.md");
  // The title shows the bad byte as the replacement character while Rel keeps the raw byte, and
  // the link in ok.md still resolves, so note 0's backlinks are note 1.
  EXPECT_EQ(bad.Title, "bad\xEF\xBF\xBD");
  EXPECT_EQ(bad.Words, 3);  // read through the raw name
  EXPECT_EQ(ix.Backlinks[0], std::vector<int>{1});
  EXPECT_EQ(ix.Find(root + "/bad\xFF.md"), 0);
}

TEST(VaultBuild, SizeAndDepthLimits) {
  std::string deep = "d";
  // deep has kMaxDepth steps, so in.md sits at the deepest level kept and out.md one level below
  // it is dropped.
  for (int i = 1; i < kMaxDepth; ++i) deep += "/d";
  // max.md is exactly kMaxNoteSize and is kept, over.md is one byte more and skipped; the long run
  // of quote marks stays under the limit and still yields its one link, so max (index 1) is linked
  // from quotes (index 2).
  std::string quotes(kMaxNoteSize - 20, '>');
  std::string root = makeVault("limits", {
      {"max.md", std::string(kMaxNoteSize, 'x')},
      {"over.md", std::string(kMaxNoteSize + 1, 'x')},
      {"quotes.md", quotes + " [[max]]\n"},  // nesting far past the parser's cap
      {deep + "/in.md", ""},
      {deep + "/d/out.md", ""},
  });
  Index ix = build(root);
  EXPECT_EQ(rels(ix), (std::vector<std::string>{deep + "/in.md", "max.md", "quotes.md"}));
  EXPECT_EQ(ix.Notes[2].Links.size(), 1u);
  EXPECT_EQ(ix.Backlinks[1], std::vector<int>{2});
}

TEST(VaultBuild, NoteLimitTruncates) {
  std::string root = testing::FreshDir("vault-many");
  fs::create_directories(root + "/a");
  fs::create_directories(root + "/b/c");
  for (int i = 0; i < kMaxNotes + 5; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/a/n%05d.md", i);
    std::ofstream(root + name);
  }
  std::ofstream(root + "/b/c/late.md");
  Index ix = build(root);
  EXPECT_TRUE(ix.Truncated);
  EXPECT_EQ(ix.Notes.size(), static_cast<size_t>(kMaxNotes));
  // n00000 through n19999 make kMaxNotes names in sorted order, so the walk stops inside a/ and
  // late.md under b/c is never reached.
  EXPECT_EQ(ix.Notes.back().Rel, "a/n19999.md");
}

void touch(const std::string& path, const std::string& text) {
  auto before = fs::last_write_time(path);
  std::ofstream(path, std::ios::binary) << text;
  // Moving the time five seconds past the old one makes the change visible even when the write
  // lands in the same timestamp tick, which matters for same-size edits.
  fs::last_write_time(path, before + std::chrono::seconds(5));
}

TEST(VaultStale, ChangedOrRemovedNotesButNotNewOnes) {
  std::string root = makeVault("stale", {{"a.md", "[[b]]"}, {"b.md", ""}});
  Index ix = build(root);
  EXPECT_FALSE(ix.Stale());
  std::ofstream(root + "/new.md") << "[[a]]";
  // A note added after the build does not make the index stale; only a change to or removal of an
  // indexed note does.
  EXPECT_FALSE(ix.Stale());
  touch(root + "/b.md", "");
  EXPECT_TRUE(ix.Stale());
  ix = build(root);
  fs::remove(root + "/a.md");
  EXPECT_TRUE(ix.Stale());
}

TEST(VaultRebuild, EqualsFullBuild) {
  std::string root = makeVault("rebuild", {
      {"a.md", "[[b]] [[c]] #t1"}, {"b.md", "[[a]]"}, {"c.md", "[[x]]"}, {"sub/x.md", "[[../a.md]]"},
  });
  Index old = build(root);
  // Each step builds on the ones before it, since the rebuilt index becomes the next "old"; steps
  // cover an unchanged vault, changed links, a same-size edit, an added, a removed and an
  // unreadable note.
  struct step {
    std::string what;
    std::function<void()> change;
  } steps[] = {
      {"nothing", [] {}},
      {"one note's links", [&] { touch(root + "/a.md", "[[c]] [[nowhere]] #t2"); }},
      {"same size", [&] { touch(root + "/b.md", "[[c]]"); }},
      {"a new note", [&] { std::ofstream(root + "/sub/b.md") << "[[x]] [[b]]"; }},
      {"a removed note", [&] { fs::remove(root + "/c.md"); }},
      {"an unreadable note", [&] { fs::permissions(root + "/b.md", fs::perms::none); }},
  };
  for (const step& s : steps) {
    s.change();
    auto again = Rebuild(std::move(old), markdown::Options{});
    ASSERT_TRUE(again.ok()) << again.error().Message();
    SCOPED_TRACE(s.what);
    expectSame(*again, build(root));
    old = std::move(*again);
  }
  // Other parse options read every note again.
  markdown::Options strict = markdown::StrictOptions();
  auto redone = Rebuild(std::move(old), strict);
  ASSERT_TRUE(redone.ok());
  expectSame(*redone, *Build(root, strict));
  // Restores access to b.md so the scratch vault can be read and removed afterwards.
  fs::permissions(root + "/b.md", fs::perms::owner_all);
}

}  // namespace
}  // namespace kiv::vault
