// The backlinks list: what links to the current note, with each linking
// line's text, and opening the chosen place.
#include <filesystem>
#include <tuple>

#include <gtest/gtest.h>

#include "ui/backlinks.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/fixture.h"
#include "ui/vaultindex.h"

namespace kiv::ui::testing {
namespace {

// A vault of four notes: two link to target (one twice, by a heading and an
// alias, one through a Markdown link on a paragraph's second line), target
// links out to one, and lone has nothing linking to it.
struct Vault {
  ScratchDir d;
  std::string target, a, b, lone;
  Vault() {
    target = d.file("target.md", "# Target\n\nsee [[a]]\n");
    a = d.file("a.md", "# Alpha\r\n\r\nfirst [[target#Sec]]\r\n\r\n  then [[target|the alias]] again  \r\n");
    b = d.file("b.md", "no heading\nthe line [t](target.md)\n");
    lone = d.file("lone.md", "[[missing]]\n");
  }
  std::unique_ptr<App> app(const std::string& open) {
    Config cfg;
    cfg.Vault = d.path;
    cfg.Files = {open};
    auto x = headlessApp(100, 30, cfg);
    return x;
  }
};

// Runs the action and everything it started: the index, the reading.
void backlinks(App& a) {
  a.Do(ActBacklinks);
  a.Vault().Wait(a);
  a.FinishJobs();
}

TEST(Backlinks, ListsEveryLinkWithItsLine) {
  Vault v;
  auto a = v.app(v.target);
  backlinks(*a);
  auto* d = dynamic_cast<ListDialog*>(a->Top());
  ASSERT_NE(d, nullptr) << frame(*a);
  EXPECT_EQ(d->title, "Backlinks to target — 2 notes");
  EXPECT_EQ(d->prompt, "Filter");
  EXPECT_TRUE(d->focusList);
  struct row {
    std::string label, detail, value;
    int indent;
  };
  const std::vector<row> want = {
      {"Alpha (a)", "line 3", v.a + ":3", 0},
      {"first [[target#Sec]]", "", v.a + ":3", 1},
      {"Alpha (a)", "line 5", v.a + ":5", 0},
      {"then [[target|the alias]] again", "", v.a + ":5", 1},
      {"b", "line 2", v.b + ":2", 0},
      {"the line [t](target.md)", "", v.b + ":2", 1},
  };
  ASSERT_EQ(d->list.items.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    const ListItem& it = d->list.items[i];
    EXPECT_EQ(it.Label, want[i].label) << i;
    EXPECT_EQ(it.Detail, want[i].detail) << i;
    EXPECT_EQ(it.Value, want[i].value) << i;
    EXPECT_EQ(it.Indent, want[i].indent) << i;
  }

  // Picking the alias link opens a.md on its line, centred.
  for (int i = 0; i < 3; i++) a->handle(key(term::KeyDown));
  a->handle(key(term::KeyEnter));
  EXPECT_TRUE(a->Docs().buf().IsFile(v.a));
  EXPECT_EQ(a->Docs().view().Cursor.Line, 4);
  EXPECT_EQ(a->Docs().view().Cursor.Col, 2);  // the first non-blank

  // From a.md back to target: its tab is open, so it is switched to.
  const int tabs = a->Docs().Count();
  a->Docs().Select(0);
  backlinks(*a);
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Docs().Count(), tabs);
  EXPECT_TRUE(a->Docs().buf().IsFile(v.a));
  EXPECT_EQ(a->Docs().view().Cursor.Line, 2);
}

// The graph asks for the backlinks of its selected note, not of the
// document behind it.
TEST(Backlinks, OfANamedNote) {
  Vault v;
  auto a = v.app(v.lone);
  a->Do(ActBacklinks, v.target);
  a->Vault().Wait(*a);
  a->FinishJobs();
  auto* d = dynamic_cast<ListDialog*>(a->Top());
  ASSERT_NE(d, nullptr) << frame(*a);
  EXPECT_EQ(d->title, "Backlinks to target — 2 notes");
}

TEST(Backlinks, ALineThatIsGoneHasNoText) {
  Vault v;
  auto ix = vault::Build(v.d.path, markdown::Options{});
  ASSERT_TRUE(ix.ok());
  auto target = ix->Find(v.target);
  ASSERT_TRUE(target.has_value());
  const auto sources = backlinkSources(*ix, *target);
  // After indexing, a.md goes and b.md shrinks to one line.
  std::filesystem::remove(v.a);
  v.d.file("b.md", "short\n");
  std::vector<std::string> labels;
  for (const ListItem& it : backlinkItems(sources)) labels.push_back(it.Label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Alpha (a)", "Alpha (a)", "b"}));
  EXPECT_TRUE(backlinkSources(*ix, -1).empty());
  EXPECT_TRUE(backlinkSources(*ix, 99).empty());
}

TEST(Backlinks, SplitPathLine) {
  const std::vector<std::tuple<std::string, std::string, int64_t>> cases = {
      {"/v/a.md:12", "/v/a.md", 12},
      {"/v/a:b.md:3", "/v/a:b.md", 3},  // the last colon
      {"/v/a.md", "/v/a.md", 0},
      {"/v/a.md:", "/v/a.md:", 0},
      {"/v/a.md:x1", "/v/a.md:x1", 0},
      {"/v/a.md:-1", "/v/a.md:-1", 0},
      {":12", ":12", 0},  // the first character is no split
      {"a.md:0", "a.md", 0},
  };
  for (const auto& [in, path, line] : cases) {
    auto [p, l] = splitPathLine(in);
    EXPECT_EQ(p, path) << in;
    EXPECT_EQ(l, line) << in;
  }
}

TEST(Backlinks, Explains) {
  Vault v;
  // Nothing links here; the note links out to one other (and to nowhere).
  auto a = v.app(v.lone);
  backlinks(*a);
  auto* d = dynamic_cast<MessageDialog*>(a->Top());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title, "Backlinks");
  EXPECT_EQ(d->lines, (std::vector<std::string>{"Nothing in the vault links to lone.", "", "Vault: " + v.d.path,
                                                "Indexed 4 notes."}));
  a->handle(key(term::KeyEsc));
  a->Docs().Replace(buffer::Load(v.d.file("c.md", "[[target]] [[target]] [[lone]]\n")).value());
  backlinks(*a);
  d = dynamic_cast<MessageDialog*>(a->Top());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->lines.size(), 6u);
  EXPECT_EQ(d->lines[3], "Indexed 5 notes.");  // saved after the build: indexed again
  EXPECT_EQ(d->lines[5], "This note links out to 2 others.");

  // A document outside the vault.
  ScratchDir elsewhere;
  auto b = v.app(elsewhere.file("far.md", "x\n"));
  backlinks(*b);
  d = dynamic_cast<MessageDialog*>(b->Top());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->lines, (std::vector<std::string>{"far.md is not inside the vault.", "", "Vault: " + v.d.path, "",
                                                "Open a document within that folder, or start kiv with",
                                                "--vault pointing at your notes."}));

  // An untitled document is not looked for, and nothing is indexed for it.
  auto c = headlessApp(100, 30);
  c->Do(ActBacklinks);
  EXPECT_EQ(c->Message().Text, "Save this document before looking for backlinks");
  EXPECT_EQ(c->Message().Kind, msgAlert);
  EXPECT_FALSE(c->Vault().Building());
  EXPECT_EQ(c->Top(), nullptr);
}

}  // namespace
}  // namespace kiv::ui::testing
