// The prompts behind the command bar and their keys: opening files through
// the browser, going to a line, the outline, the statistics and the export.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "buffer/text.h"
#include "markdown/ast.h"
#include "markdown/headings.h"
#include "sys/file.h"
#include "ui/commandbar.h"
#include "ui/dialog.h"
#include "ui/documents.h"
#include "ui/exporthtml.h"
#include "ui/filebrowser.h"
#include "ui/fixture.h"
#include "ui/outline.h"
#include "ui/stats.h"
#include "ui/worker.h"

namespace kiv::ui::testing {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& p) {
  auto r = sys::ReadFile(p, 1 << 24);
  return r ? *r : "<missing>";
}

std::unique_ptr<App> appOn(const std::vector<std::string>& files, int w = 80, int h = 24) {
  Config cfg;
  cfg.Files = files;
  return headlessApp(w, h, cfg);
}

std::vector<std::string> labels(const std::vector<ListItem>& items) {
  std::vector<std::string> out;
  for (const ListItem& it : items) out.push_back(it.Label);
  return out;
}

TEST(FileBrowser, ListsFoldersThenNotesThenOtherFiles) {
  ScratchDir dir;
  dir.file("notes.md", "# n\n");
  dir.file("b.TXT", "b");
  dir.file("a.png", "png");
  dir.file(".hidden.md", "h");
  fs::create_directory(dir.path + "/Docs");
  fs::create_directory(dir.path + "/zeta");
  fs::create_directory_symlink(dir.path + "/Docs", dir.path + "/linked");  // a folder, through the link
  fs::create_symlink(dir.path + "/gone.md", dir.path + "/dangling.md");
  ASSERT_EQ(mkfifo((dir.path + "/pipe").c_str(), 0600), 0);
  auto items = browserItems(dir.path);
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(labels(*items), (std::vector<std::string>{"Type a path…", "../", "Docs/", "linked/", "zeta/", "b.TXT",
                                                      "dangling.md", "notes.md", "a.png", "pipe"}));
  EXPECT_EQ((*items)[1].Detail, "parent folder");
  EXPECT_EQ((*items)[2].Detail, "folder");
  EXPECT_EQ((*items)[6].Detail, "");  // a link to nothing has no size
  EXPECT_EQ((*items)[7].Detail, "4 B");

  auto root = browserItems("/");
  ASSERT_TRUE(root.ok());
  EXPECT_NE((*root)[1].Label, "../");

  EXPECT_FALSE(browserItems(dir.path + "/missing").ok());
}

TEST(FileBrowser, OpensFilesWalksFoldersAndRefusesPipes) {
  ScratchDir dir;
  fs::create_directory(dir.path + "/sub");
  dir.file("sub/inner.md", "inner text\n");
  ASSERT_EQ(mkfifo((dir.path + "/pipe").c_str(), 0600), 0);
  const std::string first = dir.file("first.md", "first\n");
  auto a = appOn({first});
  a->Do(ActOpen);
  EXPECT_TRUE(shows(*a, "Filter (type to narrow, Enter to open)"));
  typeString(*a, "sub/");
  a->handle(key(term::KeyEnter));
  typeString(*a, "inner");
  a->handle(key(term::KeyEnter));
  ASSERT_EQ(a->Docs().Count(), 2);
  EXPECT_EQ(a->Docs().buf().Text(), "inner text\n");

  // A FIFO would block the editor: refused without opening it.
  a->Do(ActOpen);  // on inner.md's folder now
  a->handle(key(term::KeyEnter));  // "Type a path…"
  EXPECT_TRUE(shows(*a, "Open file"));
  EXPECT_TRUE(shows(*a, dir.path + "/sub/"));
  a->handle(key(term::KeyCtrlU));
  typeString(*a, dir.path + "/pipe");
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Message().Text, "Could not open pipe: not a regular file");
  EXPECT_EQ(a->Docs().Count(), 2);

  RunCommand(*a, "/open " + dir.path);  // a folder: the browser there
  EXPECT_TRUE(shows(*a, "first.md"));
  a->handle(key(term::KeyEsc));
  RunCommand(*a, "/open " + first);
  EXPECT_EQ(a->Docs().Current(), 0);

  // A name not there yet is a new document that saving creates.
  RunCommand(*a, "/open " + dir.path + "/new.md");
  EXPECT_EQ(a->Docs().Count(), 3);
  EXPECT_EQ(a->Docs().buf().Path(), dir.path + "/new.md");
}

// Enter opens the file whose name was typed, then one whose name begins
// with the text, before files that merely hold its letters.
TEST(FileBrowser, TheNameTypedComesFirst) {
  ScratchDir dir;
  for (const char* f : {"a-notes.md", "meeting notes.md", "notes.md", "notes.md.bak", "zz.txt"}) dir.file(f, f);
  fs::create_directory(dir.path + "/notes");
  dir.file("notes/inner.md", "inner");
  const struct {
    const char* typed;
    const char* opens;  // the file's text; empty: the browser on the folder
  } cases[] = {
      {"notes.md", "notes.md"}, {"NOTES.MD", "notes.md"}, {"notes.m", "notes.md"},
      {"meeting", "meeting notes.md"}, {"a-n", "a-notes.md"}, {"notes", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto a = appOn({dir.file("start.md", "start")});
    a->Do(ActOpen);
    typeString(*a, c.typed);
    a->handle(key(term::KeyEnter));
    if (*c.opens) {
      EXPECT_EQ(a->Docs().buf().Text(), c.opens);
    } else {
      EXPECT_TRUE(shows(*a, "inner.md")) << frame(*a);
    }
  }
}

TEST(FileBrowser, ShortensOnCharacterBoundaries) {
  const std::string deep = "/home/" + std::string(40, 'x') + "/Überblick/ärger";
  const std::string s = shortenTail(deep, 50);
  EXPECT_TRUE(s.starts_with("…"));
  EXPECT_LE(s.size() - std::string("…").size(), 49u);
  EXPECT_TRUE(deep.ends_with(s.substr(std::string("…").size())));
  // Every cut of a name made of two-byte letters stays valid text.
  const std::string umlauts = "/" + std::string(30, 'a') + "/" + [] {
    std::string u;
    for (int i = 0; i < 30; i++) u += "ü";
    return u;
  }();
  for (size_t max = 2; max < 70; max++) {
    std::string t = shortenTail(umlauts, max);
    std::string tail = t.starts_with("…") ? t.substr(3) : t;
    ASSERT_FALSE(!tail.empty() && (static_cast<unsigned char>(tail[0]) & 0xC0) == 0x80) << max;
  }
  EXPECT_EQ(shortenTail("/short", 50), "/short");
}

TEST(Export, DefaultNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/d/notes.md", "/d/notes.html"},
      {"", "export.html"},
      {"/d/x.html", "/d/x.export.html"},  // never the document itself
      {"/d.v/notes", "/d.v/notes.html"},
      {"/d/.notes", "/d/.notes.html"},
      {"/d/a.b.md", "/d/a.b.html"},
  };
  for (const auto& [doc, want] : cases) EXPECT_EQ(defaultExportPath(doc), want) << doc;
}

TEST(Export, NeverOverwritesAnOpenDocument) {
  ScratchDir dir;
  const std::string doc = dir.file("doc.md", "# Title\n\nbody\n");
  const std::string other = dir.file("other.md", "other\n");
  fs::create_symlink(doc, dir.path + "/sym.html");
  ASSERT_EQ(link(other.c_str(), (dir.path + "/hard.html").c_str()), 0);
  auto a = appOn({doc, other});
  a->Docs().Select(0);
  for (const std::string& target : {doc, dir.path + "/sym.html", dir.path + "/hard.html", other}) {
    RunCommand(*a, "/export " + target);
    EXPECT_TRUE(a->Message().Text.starts_with("Export failed: ")) << target << ": " << a->Message().Text;
    EXPECT_EQ(a->Top(), nullptr) << target;
  }
  EXPECT_EQ(slurp(doc), "# Title\n\nbody\n");
  EXPECT_EQ(slurp(other), "other\n");

  // A new file is written; an existing one only after Yes.
  RunCommand(*a, "/export " + dir.path + "/out.html");
  // Rendered on the worker: its answer waits for the loop.
  a->Background().Finish(*a);
  EXPECT_EQ(a->Message().Text, "Wrote " + dir.path + "/out.html");
  EXPECT_NE(slurp(dir.path + "/out.html").find("Title"), std::string::npos);
  const std::string keep = dir.file("keep.html", "mine");
  RunCommand(*a, "/export " + keep);
  EXPECT_TRUE(shows(*a, "Replace it?"));
  a->handle(key(term::KeyEnter));  // No is focused
  EXPECT_EQ(slurp(keep), "mine");
  RunCommand(*a, "/export " + keep);
  a->handle(rune(U'y'));
  EXPECT_NE(slurp(keep).find("Title"), std::string::npos);

  // The prompt offers the page beside the document.
  a->Do(ActExport);
  EXPECT_TRUE(shows(*a, dir.path + "/doc.html"));
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Message().Text, "Wrote " + dir.path + "/doc.html");
}

// Esc while a long document is still copied drops the export and says so,
// instead of leaving "Writing…" behind; nothing is written.
TEST(Export, EscWhileCopyingCancels) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 50000; i++) text += "a longer line of filler text\n";
  auto a = appOn({dir.file("big.md", text)});
  const std::string out = dir.path + "/out.html";
  RunCommand(*a, "/export " + out);
  EXPECT_EQ(a->Message().Text, "Writing out.html\u2026");
  a->handle(key(term::KeyEsc));
  EXPECT_EQ(a->Message().Text, "Export cancelled");
  EXPECT_FALSE(a->work(App::Clock::now()));
  a->FinishJobs();
  EXPECT_FALSE(fs::exists(out));
}

TEST(GotoLine, Prompt) {
  struct tc {
    std::string typed;
    int64_t line;
    std::string message;
  };
  const std::vector<tc> cases = {
      {"7", 7, ""},  {" 7 ", 7, ""}, {"0", 1, ""}, {"99999999999", 20, ""}, {"12x", 3, "\"12x\" is not a line number"},
  };
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 20; i++) text += "  line\n";
  const std::string doc = dir.file("doc.md", text);
  for (const auto& c : cases) {
    auto a = appOn({doc});
    a->Docs().view().MoveToLine(3, false);
    a->Do(ActGotoLine);
    EXPECT_TRUE(shows(*a, "Line number (1 to 20)"));
    typeString(*a, c.typed);
    a->handle(key(term::KeyEnter));
    EXPECT_EQ(a->Docs().view().Cursor.Line + 1, c.line) << c.typed;
    EXPECT_EQ(a->Message().Text, c.message) << c.typed;
    if (c.message.empty()) {
      EXPECT_EQ(a->Docs().view().Cursor.Col, 2) << c.typed;  // the first non-blank
    }
  }
}

TEST(Outline, ItemsAndStart) {
  const markdown::Document doc = markdown::Parse("intro\n\n# One\n\ntext\n\n## Two *b*\n\n- # In list\n\n#\n");
  auto items = outlineItems(doc);
  EXPECT_EQ(labels(items), (std::vector<std::string>{"# One", "## Two b", "# In list", "# (untitled)"}));
  EXPECT_EQ(items[1].Detail, "line 7");
  EXPECT_EQ(items[1].Value, "7");
  EXPECT_EQ(items[1].Indent, 1);
  EXPECT_EQ(outlineStart(items, 0), 0);  // above the first heading: the first
  EXPECT_EQ(outlineStart(items, 6), 1);
  EXPECT_EQ(outlineStart(items, 7), 1);
  EXPECT_EQ(outlineStart(items, 100), 3);
}

// The outline reads only the blocks and the headings' text: it must find
// exactly the headings a whole parse finds, in documents that hide heading
// markers in code, HTML, math and front matter or nest them in containers.
TEST(Outline, HeadingsOnlyAgreesWithTheWholeParse) {
  const std::vector<std::string> docs = {
      "# A\n```\n# not\n```\n## B\n",
      "~~~\n# x\n~~~~\n# y\n```\n# unclosed\n",
      "---\ntitle: x\n---\n# H\n",
      "---\n# not front matter: never closed\n",
      "Title\n=====\n\npara\n---\n\n---\n\n- item\n---\n",
      "> # quoted\n> Setext\n> ---\n> lazy\n---\n",
      "- # item\n  Sub\n  ===\n\n1. one\n\n   ## nested\n\n      # code in item\n",
      "    # indented code\n\n# real\n\t# tab is code\n",
      "<div>\n# html\n</div>\n\n# after\n<!--\n\n# in comment\n-->\n# last\n",
      "$$\n# math\n$$\n# after\n",
      "# [ref] *em* `code` <b>x</b> {#id}\n\n[ref]: /u\n",
      "# Note[^1] [[wiki|alias]] #tag ==hi== $x$ %%c%%\n\n[^1]: x\n    # in footnote\n",
      "| a |\n|---|\n| # b |\n\n# c\n",
      "Term\n: def\n\n: # in definition\n",
      "#no space\n#\n# #\n### closing ###\n####### seven\n",
      "para\n# directly after\ntext\n***\nunder\n\\===\n",
      "> [!note] title\n> # in callout\n",
      "# a\r\n\r\nb\r\n===\r\n",
      "",
  };
  for (const markdown::Options& opts : {markdown::Options{}, markdown::StrictOptions()}) {
    for (const std::string& d : docs) {
      const auto want = outlineItems(markdown::Parse(d, opts));
      const auto got = outlineItems(markdown::ParseHeadings(d, opts));
      ASSERT_EQ(got.size(), want.size()) << d;
      for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].Label, want[i].Label) << d;
        EXPECT_EQ(got[i].Value, want[i].Value) << d;
      }
    }
  }
}

TEST(Outline, PicksAndExplainsWhenEmpty) {
  ScratchDir dir;
  std::string text = "# Top\n";
  for (int i = 0; i < 60; i++) text += "para\n\n";
  text += "## Deep\n";
  auto a = appOn({dir.file("doc.md", text)});
  a->Do(ActOutline);
  a->FinishJobs();
  typeString(*a, "deep");
  a->handle(key(term::KeyEnter));
  EXPECT_EQ(a->Docs().view().Cursor.Line, 121);

  // Parsed off the loop: a tab switched meanwhile gets no outline of another
  // document.
  auto c = appOn({dir.file("one.md", "# One\n"), dir.file("two.md", "# Two\n")});
  c->Do(ActOutline);
  c->Docs().Switch(1);
  c->FinishJobs();
  EXPECT_EQ(c->Top(), nullptr);

  auto b = appOn({dir.file("plain.md", "no headings\n")});
  b->Do(ActOutline);
  b->FinishJobs();
  EXPECT_TRUE(shows(*b, "This document has no headings yet."));
  EXPECT_TRUE(shows(*b, "Press Alt+1 to make the current line a heading."));
}

// A long document is copied a part per turn of the loop: keys go on
// meanwhile, an edit starts the copy again, and Esc or another tab drops it.
TEST(Outline, LongDocumentCopiedBetweenKeys) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 50000; i++) {
    text += i % 1000 == 0 ? "# H" + std::to_string(i) + "\n" : "a longer line of filler text\n";
  }
  const std::string big = dir.file("big.md", text);
  auto a = appOn({big});
  a->Do(ActOutline);
  ASSERT_NE(a->Top(), nullptr);
  EXPECT_TRUE(a->work(App::Clock::now()));  // a part, and more left
  typeString(*a, "X");  // to the editor: the first heading is one no more
  while (a->work(App::Clock::now() + std::chrono::milliseconds(10))) {
  }
  a->FinishJobs();
  auto* d = dynamic_cast<ListDialog*>(a->Top());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->list.items.size(), 49u);
  EXPECT_EQ(d->list.items[0].Label, "# H1000");

  auto b = appOn({big, dir.file("small.md", "# S\n")});
  b->Do(ActStats);
  b->handle(key(term::KeyEsc));
  EXPECT_EQ(b->Top(), nullptr);
  EXPECT_FALSE(b->work(App::Clock::now()));
  b->Do(ActOutline);
  b->Docs().Switch(1);
  EXPECT_FALSE(b->work(App::Clock::now()));
  b->FinishJobs();
  EXPECT_EQ(b->Top(), nullptr);

  // One huge line is copied a part at a time too.
  auto c = appOn({dir.file("line.md", std::string(3000000, 'x') + "\n")});
  c->Do(ActStats);
  EXPECT_TRUE(c->work(App::Clock::now()));
  while (c->work(App::Clock::now() + std::chrono::milliseconds(10))) {
  }
  c->FinishJobs();
  EXPECT_TRUE(shows(*c, "Characters      3000000")) << frame(*c);
}

// A second press while the first is copied or parsed gives one dialog, and
// once it is shown a press opens another.
TEST(Outline, OneDialogForPressesWhileItIsPrepared) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 50000; i++) text += i % 1000 == 0 ? "# H\n" : "a longer line of filler text\n";
  const std::string big = dir.file("big.md", text), small = dir.file("small.md", "# S\n");
  auto dialogs = [](App& a) {
    int n = 0;
    for (const auto& l : a.Above()) n += dynamic_cast<Dialog*>(l.get()) != nullptr;
    return n;
  };
  for (Action act : {ActStats, ActOutline}) {
    for (const std::string& file : {big, small}) {
      auto a = appOn({file});
      a->Do(act);
      a->work(App::Clock::now());  // a part of a long copy
      a->Do(act);
      while (a->work(App::Clock::now() + std::chrono::milliseconds(10))) {
      }
      a->Do(act);  // copied, and parsed off the loop
      a->FinishJobs();
      EXPECT_EQ(dialogs(*a), 1) << file;
      a->handle(key(term::KeyEsc));
      EXPECT_EQ(a->Top(), nullptr);
      a->Do(act);
      while (a->work(App::Clock::now() + std::chrono::milliseconds(10))) {
      }
      a->FinishJobs();
      EXPECT_EQ(dialogs(*a), 1) << file;
    }
  }
}

TEST(Stats, ReadingTimeAndTags) {
  const std::vector<std::pair<int64_t, std::string>> times = {
      {0, "under a minute"}, {219, "under a minute"}, {220, "under a minute"}, {221, "2 minutes"}, {440, "2 minutes"},
      {441, "3 minutes"}};
  for (const auto& [words, want] : times) EXPECT_EQ(readingTime(words), want) << words;
  EXPECT_EQ(tagSummary({}), "none");
  EXPECT_EQ(tagSummary({"a", "b/c"}), "#a, #b/c");
  EXPECT_EQ(tagSummary({"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dddddd"}),
            "#aaaaaaaaaa, #bbbbbbbbbb, #cccccccccc, #dddddd");  // 46 bytes
  EXPECT_EQ(tagSummary({"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "ddddddd"}), "4 tags");  // 47
}

// Counted from the copied text in parts, as the buffer counts its lines.
TEST(Stats, CountsAgreeWithTheBuffer) {
  std::string big;
  for (int i = 0; i < 200000; i++) big += "wörd\u00a0two  three\tfour\n";
  std::vector<std::string> texts = {
      "", "\n", "one", "one\n", "a b\n\nc", "  lead and trail  \n\n", "tab\tsep\u2003em\u2028line\n",
      "日本語 テキスト\n🙂 x\r\ny\r\n", "\xff bad byte\n", big,
  };
  // Eight bytes are counted at once while they are ASCII: move wide spaces,
  // characters of several bytes and CR LF across every place in those eight.
  for (int shift = 0; shift < 9; shift++) {
    texts.push_back(std::string(static_cast<size_t>(shift), 'x') +
                    "é\u3000ü\u00a0z\u2003日 w\r\nend of line\u3000\r\n\u00a0\u00a0word  \t\u2003🙂");
  }
  for (const std::string& t : texts) {
    auto b = buffer::FromBytes(t);
    ASSERT_TRUE(b.ok());
    const TextCounts c = countText(buffer::AsText((*b)->Text()), (*b)->FinalNewline);
    EXPECT_EQ(c.Lines, (*b)->LineCount()) << t.substr(0, 40);
    EXPECT_EQ(c.Words, (*b)->CountWords()) << t.substr(0, 40);
    EXPECT_EQ(c.Chars, (*b)->CountChars()) << t.substr(0, 40);
  }
}

TEST(Stats, Lines) {
  ScratchDir dir;
  const std::string text =
      "# T\n\n- [ ] a\n- [x] b [l](u) [[w]] <http://x.y>\n\n![i](p.png)\n\n```\nc\n```\n\n| a |\n|---|\n| 1 |\n\n"
      "x[^1] #tag\n\n[^1]: n\n";
  auto a = appOn({dir.file("s.md", text)});
  a->Do(ActStats);
  a->FinishJobs();
  const std::string f = frame(*a);
  for (const char* want : {"Lines           18", "Headings        1", "Tasks           2 (1 done)", "Links           3",
                           "Images          1", "Code blocks     1", "Tables          1", "Footnotes       1",
                           "Tags            #tag", "On disk", "Modified", "Reading time    under a minute"}) {
    EXPECT_NE(f.find(want), std::string::npos) << want << "\n" << f;
  }
  auto b = headlessApp(80, 30);
  b->Do(ActStats);
  b->FinishJobs();
  EXPECT_TRUE(shows(*b, "(not saved yet)"));
  EXPECT_FALSE(shows(*b, "On disk"));
}

}  // namespace
}  // namespace kiv::ui::testing
