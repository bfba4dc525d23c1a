// The mouse in the editor: click counting, finding task boxes and links at
// a column, and the clicks, drags and wheel notches of the running editor.
#include "ui/mouse.h"

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buffer/buffer.h"
#include "sys/clipboard.h"
#include "ui/fixture.h"
#include "ui/workspace.h"

namespace kiv::ui {
namespace {

using namespace testing;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A line of the given text as the buffer holds it.
struct Line {
  std::unique_ptr<buffer::Buffer> b = buffer::NewBuffer();
  explicit Line(std::string_view text) { b->Insert({0, 0}, text); }
  buffer::LineView view() const { return b->LineRunes(0); }
};

TEST(ClickCounter, CountsPressesCloseInTimeAndPlace) {
  struct Step {
    nanoseconds after;  // since the press before
    int x, y;
    int want;
  };
  const std::vector<Step> steps = {
      {milliseconds(0), 10, 5, 1},
      {milliseconds(300), 10, 5, 2},
      {milliseconds(300), 10, 5, 3},
      {milliseconds(300), 10, 5, 3},  // a fourth is still a triple click
      {milliseconds(500), 10, 5, 1},  // too late
      {milliseconds(100), 11, 5, 2},  // one column over counts
      {milliseconds(100), 13, 5, 1},  // two columns over does not
      {milliseconds(100), 13, 6, 1},  // nor another row
      {nanoseconds(399'999'999), 13, 6, 2},
      {milliseconds(400), 13, 6, 1},
  };
  ClickCounter c;
  auto t = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  for (size_t i = 0; i < steps.size(); i++) {
    t += steps[i].after;
    EXPECT_EQ(c.Press(t, steps[i].x, steps[i].y), steps[i].want) << "press " << i;
  }
}

TEST(TaskBox, FoundOnlyUnderTheClick) {
  struct Case {
    std::string line;
    int64_t col;
    std::optional<int64_t> want;
  };
  const std::vector<Case> cases = {
      {"- [ ] task", 2, 2},         {"- [ ] task", 4, 2},       {"- [ ] task", 5, 2},
      {"- [ ] task", 6, {}},        {"- [ ] task", 1, {}},      {"- [ ] task", 0, {}},
      {"  > 1. [x] done", 7, 7},    {"> > * [-] quoted", 8, 6}, {"- [ ]", 3, 2},
      {"12) [ ] numbered", 4, 4},   {"* [é] other box", 3, 2},  {"text [ ] not a task", 6, {}},
      {"-[ ] no blank", 1, {}},     {"[ ] no marker", 0, {}},   {"1234567890. [ ] ten digits", 12, {}},
      {"- [] empty", 2, {}},        {"- [ ] [ ] second", 6, {}}, {"", 0, {}},
  };
  for (const Case& c : cases) {
    Line l(c.line);
    EXPECT_EQ(taskBoxAt(l.view(), c.col), c.want) << c.line << " at " << c.col;
  }
  // Far into a long line the box is found, and a long line of text is
  // refused without a look at all of it.
  Line deep(std::string(1 << 20, ' ') + "- [ ] deep");
  EXPECT_EQ(taskBoxAt(deep.view(), (1 << 20) + 3), (1 << 20) + 2);
  Line prose(std::string(1 << 20, 'a') + " [ ]");
  EXPECT_EQ(taskBoxAt(prose.view(), (1 << 20) + 2), std::nullopt);
}

// The link under a click, read from the paragraph around the line, as the
// page links to it.
TEST(LinkTarget, TheLinkUnderTheColumn) {
  struct Case {
    std::string text;
    int64_t line, col;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"see [the doc](other.md) here", 0, 4, "other.md"},
      {"see [the doc](other.md) here", 0, 22, "other.md"},
      {"see [the doc](other.md) here", 0, 23, {}},
      {"see [the doc](other.md) here", 0, 3, {}},
      {"[a](one.md) and [b](two.md)", 0, 17, "two.md"},
      {"[a](  spaced.md  )", 0, 1, "spaced.md"},
      {"[t](note.md \"Title\")", 0, 14, "note.md"},
      {"[docs](https://example.com \"Docs\")", 0, 2, "https://example.com"},
      {"[t](<my note.md>)", 0, 1, "my note.md"},
      {"[b](/u(x))", 0, 8, "/u(x)"},
      {"go https://en.wikipedia.org/wiki/Foo_(bar) now", 0, 5, "https://en.wikipedia.org/wiki/Foo_(bar)"},
      {"see www.example.com/x.", 0, 6, "https://www.example.com/x"},
      {"mail <mailto:me@example.org> now", 0, 8, "mailto:me@example.org"},
      {"<https://a.example/x?y=1>", 0, 0, "https://a.example/x?y=1"},
      {"go to https://example.com/a_b. Then", 0, 10, "https://example.com/a_b"},
      {"(ftp://files.example/f.txt)", 0, 5, "ftp://files.example/f.txt"},
      {"[[Other Note|alias]] text", 0, 4, "Other Note"},
      {"[[Note#Section]]", 0, 2, "Note"},
      {"[[ ]] [b](x.md)", 0, 1, {}},  // an empty target is no link
      {"[a](   ) [b](x.md)", 0, 10, "x.md"},
      {"[a [b](c.md)", 0, 3, "c.md"},
      {"[a [b](c.md)", 0, 0, {}},
      {"é😀 [x](y.md)", 0, 3, "y.md"},  // columns count code points
      {"é😀 [x](y.md)", 0, 2, {}},
      {"plain text", 0, 3, {}},
      {"`[a](b.md)` in code", 0, 2, {}},
      // A link over two lines, inside a quote, in a list item's second
      // paragraph, defined by reference further down.
      {"first [a\nlink](two.md) b", 1, 2, "two.md"},
      {"> quoted\n> [q](q.md)", 1, 3, "q.md"},
      {"- item\n\n    more [m](m.md)", 2, 10, "m.md"},
      {"    code [m](m.md)", 0, 10, {}},
      {"see [ref][r] now\n\n# Later\n\n[r]: https://example.org/r 'R'", 0, 6, "https://example.org/r"},
  };
  for (const Case& c : cases) {
    auto b = buffer::NewBuffer();
    b->Insert({0, 0}, c.text);
    EXPECT_EQ(linkTargetAt(*b, {c.line, c.col}, markdown::Options{}), c.want) << c.text << " at " << c.col;
  }
  // Nothing the options turn off.
  auto wiki = buffer::NewBuffer();
  wiki->Insert({0, 0}, "[[Note]]");
  EXPECT_EQ(linkTargetAt(*wiki, {0, 3}, markdown::StrictOptions()), std::nullopt);
  // A megabyte line under the pointer, where every "[" starts a link that
  // never ends: a backtracking matcher would take quadratic time here.
  std::string open;
  for (int i = 0; i < (1 << 18); i++) open += "[a](";
  auto at = [](const std::string& text, int64_t col) {
    auto b = buffer::NewBuffer();
    b->Insert({0, 0}, text);
    return linkTargetAt(*b, {0, col}, markdown::Options{});
  };
  EXPECT_EQ(at(open, 5), std::nullopt);
  EXPECT_EQ(at(open + ") [x](end.md)", (1 << 20) + 4), "end.md");
  EXPECT_EQ(at("[a](start.md) " + std::string(1 << 20, 'x') + " [[Far]]", (1 << 20) + 17), "Far");
}

TEST(LinkTarget, LocalTargetsAndWebAddresses) {
  struct Case {
    std::string target, doc, want;
  };
  const std::vector<Case> cases = {
      {"Other Note", "/notes/a.md", "/notes/Other Note.md"},
      {"sub/x", "/notes/a.md", "/notes/sub/x.md"},
      {"../up/x", "/notes/a.md", "/notes/../up/x.md"},  // a dot in a folder is no extension
      {"x.txt", "/notes/a.md", "/notes/x.txt"},
      {"/abs/y", "/notes/a.md", "/abs/y.md"},
      {"My%20Note.md", "/notes/a.md", "/notes/My Note.md"},
      {"other.md#section", "/notes/a.md", "/notes/other.md"},
      {"#section", "/notes/a.md", ""},
      {"x", "", "x.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(localTarget(c.target, c.doc), c.want) << c.target;
  for (std::string_view t : {"http://a", "HTTPS://a", "ftp://a", "mailto:x@y"}) EXPECT_TRUE(isWebTarget(t)) << t;
  for (std::string_view t : {"file:///etc/passwd", "javascript:x", "note", "httpx://a", "ftp:a"}) {
    EXPECT_FALSE(isWebTarget(t)) << t;
  }
}

// ---------------------------------------------------------------- the editor

term::Event mouseAt(term::MouseAction act, term::MouseButton b, int x, int y, term::Mod m = 0) {
  term::Event e = mouse(b, x, y, m);
  e.Action = act;
  return e;
}

// An editor whose clock the test moves, with text and the pointer's way to
// a piece of it.
struct Editor {
  std::unique_ptr<App> a;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

  explicit Editor(std::string_view text, int w = 80, int h = 24, Config cfg = {}) {
    a = headlessApp(w, h, std::move(cfg));
    a->SetClock([this] { return now; });
    if (!text.empty()) {
      a->Docs().buf().Insert({0, 0}, text);
      a->Docs().view().moveTo({0, 0}, false);
    }
    a->draw();
  }
  editor::View& v() { return a->Docs().view(); }
  std::pair<int, int> at(std::string_view text) {
    auto p = find(*a, text);
    EXPECT_GE(p.first, 0) << "not on screen: " << text;
    return p;
  }
  void press(std::string_view text, int dx = 0, term::Mod m = 0, term::MouseButton b = term::ButtonLeft) {
    auto [x, y] = at(text);
    a->handle(mouse(b, x + dx, y, m));
    now += milliseconds(300);
  }
  std::string selected() { return v().SelectedText(); }
};

TEST(MouseText, ClicksPlaceSelectWordsAndLines) {
  Editor ed("alpha beta gamma\nsecond line\n");
  ed.press("beta", 2);
  EXPECT_EQ(ed.v().Cursor, (buffer::Pos{0, 8}));
  EXPECT_FALSE(ed.v().HasSelection());
  ed.press("beta", 3);  // within 400 ms, one column over: a double click
  EXPECT_EQ(ed.selected(), "beta");
  ed.press("beta", 3);
  EXPECT_EQ(ed.selected(), "alpha beta gamma\n");
  ed.press("beta", 3);  // a fourth press keeps the line
  EXPECT_EQ(ed.selected(), "alpha beta gamma\n");

  // The last letter's right half is still the word.
  ed.now += milliseconds(1000);
  ed.press("gamma", 4);
  ed.press("gamma", 4);
  EXPECT_EQ(ed.selected(), "gamma");

  // Two presses 500 ms apart are two single clicks.
  ed.now += milliseconds(1000);
  ed.press("second", 1);
  ed.now += milliseconds(200);
  ed.press("second", 1);
  EXPECT_FALSE(ed.v().HasSelection());

  // Shift+click extends from the anchor.
  ed.now += milliseconds(1000);
  ed.press("alpha", 2);
  ed.now += milliseconds(1000);
  ed.press("line", 2, term::ModShift);
  EXPECT_EQ(ed.selected(), "pha beta gamma\nsecond li");

  // The gutter selects the line, down to the next line's start.
  ed.now += milliseconds(1000);
  auto [x, y] = ed.at("second");
  ed.a->handle(mouse(term::ButtonLeft, 1, y));
  EXPECT_EQ(ed.selected(), "second line\n");
  // and starts no drag.
  ed.a->handle(mouseAt(term::MouseMotion, term::ButtonLeft, x + 3, y - 1));
  EXPECT_EQ(ed.selected(), "second line\n");
}

TEST(MouseText, DragSelectsAndScrollsPastTheEdges) {
  std::string text;
  for (int i = 0; i < 100; i++) text += "row " + std::to_string(i) + "\n";
  Editor ed(text, 40, 12);
  auto [x, y] = ed.at("row 2");
  ed.a->handle(mouse(term::ButtonLeft, x, y));
  ed.a->handle(mouseAt(term::MouseMotion, term::ButtonLeft, x + 3, y + 1));
  EXPECT_EQ(ed.selected(), "row 2\nrow");

  // Below the editor (the status row and past it): one row per motion, the
  // cursor on the last row shown.
  const int64_t top = ed.v().TopLine;
  const int below = 11;
  for (int i = 1; i <= 5; i++) {
    ed.a->handle(mouseAt(term::MouseMotion, term::ButtonLeft, x, below));
    ed.a->draw();
    EXPECT_EQ(ed.v().TopLine, top + i);
    EXPECT_EQ(ed.v().Cursor.Line, ed.v().TopLine + ed.v().Height - 1);
  }
  EXPECT_EQ(ed.v().Anchor, (buffer::Pos{2, 0}));
  // Above it, back up.
  ed.a->handle(mouseAt(term::MouseMotion, term::ButtonLeft, x, 0));
  EXPECT_EQ(ed.v().TopLine, top + 4);
  EXPECT_EQ(ed.v().Cursor.Line, top + 4);

  // The release ends the drag: motion moves nothing after it.
  ed.a->handle(mouseAt(term::MouseRelease, term::ButtonLeft, x, 5));
  const buffer::Pos c = ed.v().Cursor;
  ed.a->handle(mouseAt(term::MouseMotion, term::ButtonLeft, x + 2, 7));
  EXPECT_EQ(ed.v().Cursor, c);
}

TEST(MouseText, DragPastTheEndDoesNotScrollTheTextAway) {
  Editor ed("one\ntwo\nthree\n", 40, 12);
  auto [x, y] = ed.at("one");
  ed.a->handle(mouse(term::ButtonLeft, x, y));
  for (int i = 0; i < 5; i++) ed.a->handle(mouseAt(term::MouseMotion, term::ButtonLeft, x, 20));
  EXPECT_EQ(ed.v().TopLine, 0);
  EXPECT_EQ(ed.selected(), "one\ntwo\nthree\n");
}

TEST(MouseText, WheelStepsAndTheNextKeyReturns) {
  std::string text;
  for (int i = 0; i < 300; i++) text += "line\n";
  Editor ed(text, 80, 42);  // a menu row, 40 text rows and the status line
  ASSERT_EQ(ed.v().Height, 40);
  ed.a->handle(mouse(term::WheelDown, 10, 5));
  EXPECT_EQ(ed.v().TopLine, 3);
  ed.a->handle(mouse(term::WheelDown, 10, 5, term::ModCtrl));
  EXPECT_EQ(ed.v().TopLine, 23);
  ed.a->handle(mouse(term::WheelUp, 10, 5));
  EXPECT_EQ(ed.v().TopLine, 20);
  ed.a->handle(mouse(term::WheelRight, 10, 5));
  ed.a->handle(mouse(term::WheelUp, 10, 5, term::ModCtrl));
  ed.a->handle(mouse(term::WheelUp, 10, 5, term::ModCtrl));
  EXPECT_EQ(ed.v().TopLine, 0);  // never above the first line
  EXPECT_EQ(ed.v().Cursor.Line, 0);
}

TEST(MouseText, ClickNearTheEdgeKeepsTheTextUnderThePointer) {
  std::string text;
  for (int i = 0; i < 100; i++) text += "word" + std::to_string(i) + " other\n";
  Editor ed(text, 40, 12);
  ed.a->handle(mouse(term::WheelDown, 10, 5));
  ed.a->handle(mouse(term::WheelDown, 10, 5));
  // The first row shown: a double click there selects that row's word,
  // however close to the edge it is.
  auto [x, y] = ed.at("word6 ");
  ed.a->handle(mouse(term::ButtonLeft, x + 1, y));
  ed.a->draw();
  ed.now += milliseconds(200);
  ed.a->handle(mouse(term::ButtonLeft, x + 1, y));
  EXPECT_EQ(ed.selected(), "word6");
}

TEST(MouseText, TaskBoxesTick) {
  Editor ed("- [ ] buy milk\n> - [x] quoted\n- [ ]\n");
  ed.v().moveTo({1, 10}, false);
  ed.press("[ ] buy", 1);
  EXPECT_EQ(ed.a->Docs().buf().LineText(0), "- [x] buy milk");
  EXPECT_EQ(ed.v().Cursor, (buffer::Pos{1, 10})) << "the cursor stays where it was";
  EXPECT_FALSE(ed.v().HasSelection());
  ed.now += milliseconds(1000);
  ed.press("[x] quoted", 2);
  EXPECT_EQ(ed.a->Docs().buf().LineText(1), "> - [ ] quoted");
  // A box that ends its line ticks too, rather than gaining a second box.
  ed.now += milliseconds(1000);
  ed.a->handle(mouse(term::ButtonLeft, 4 + 2, 3));  // after the gutter, on the third line
  EXPECT_EQ(ed.a->Docs().buf().LineText(2), "- [x]");
  // One undo step each.
  ed.a->Do(ActUndo);
  EXPECT_EQ(ed.a->Docs().buf().LineText(2), "- [ ]");
  // The text after the box places the cursor.
  ed.now += milliseconds(1000);
  ed.press("milk");
  EXPECT_EQ(ed.a->Docs().buf().LineText(0), "- [x] buy milk");
  EXPECT_EQ(ed.v().Cursor, (buffer::Pos{0, 10}));
}

// Without wrapping, far along a line long enough to keep its columns: the
// row shows the text there, and a double click selects the word under the
// pointer.
TEST(MouseText, FarAlongALongLineWithoutWrapping) {
  std::string text;
  int64_t at = 0;  // code points before the needle
  for (int i = 0; at < 50000; i++) {
    // Wide characters and tabs early on, plain words on screen.
    text += i < 2000 && i % 5 == 0 ? "日本\tx " : "plain ";
    at += i < 2000 && i % 5 == 0 ? 5 : 6;
  }
  Editor ed(text + "needle " + text);
  ed.a->Docs().Opts().Wrap = false;
  ed.v().moveTo({0, at + 30}, false);
  ed.v().ensureHorizontal();
  ed.a->draw();
  ASSERT_GT(ed.v().LeftCol, 40000);
  ed.press("needle", 2);
  ed.press("needle", 2);
  EXPECT_EQ(ed.selected(), "needle");
}

// A box in code is code: a click there places the cursor and edits nothing.
TEST(MouseText, TaskBoxesInCodeStayAsTheyAre) {
  struct Case {
    std::string doc;  // the clicked box is the one before "target"
    bool ticks;
  };
  const std::vector<Case> cases = {
      {"```\n- [ ] target\n```\n", false},
      {"~~~md\n- [ ] target\n~~~\n- [ ] after\n", false},
      {"- [ ] before\n  ```\n  - [ ] target\n  ```\n", false},
      {"```\ncode\n```\n- [ ] target\n", true},
      {"$$\n- [ ] target\n$$\n", false},
      {"Some text.\n\n    - [ ] target\n", false},
      {"    - [ ] target\n", false},
      {"> quoted\n>\n>     - [ ] target\n", false},
      {"Text\n\n    - [ ] first\n        - [ ] target\n", false},
      {"- [ ] parent\n    - [ ] target\n", true},
      {"1. parent\n\n   more of it\n\n    - [ ] target\n", true},
      {"- a\n    - b\n        - [ ] target\n", true},
      {"> - a\n>     - [ ] target\n", true},
  };
  for (const Case& c : cases) {
    Editor ed(c.doc);
    const auto [x, y] = ed.at("[ ] target");
    const int64_t line = ed.v().TopLine + y - 1;
    ed.a->handle(mouse(term::ButtonLeft, x + 1, y));
    const std::string text = ed.a->Docs().buf().LineText(line);
    EXPECT_EQ(text.find("[x] target") != std::string::npos, c.ticks) << c.doc;
    if (!c.ticks) {
      EXPECT_EQ(ed.v().Cursor.Line, line) << c.doc;
    }
  }
}

TEST(MouseText, ReadOnlyRefusesTicksAndMiddleButtonPastes) {
  ScratchDir d;
  Config cfg;
  cfg.Files = {d.file("a.md", "- [ ] task\n")};
  cfg.ReadOnly = true;
  Editor ed("", 80, 24, cfg);
  ed.press("[ ]", 1);
  EXPECT_EQ(ed.a->Message().Text, "This document is read-only.");
  EXPECT_EQ(ed.a->Docs().buf().LineText(0), "- [ ] task");
  ed.a->Notify(msgInfo, "");
  sys::Copy("pasted");
  ed.now += milliseconds(1000);
  ed.press("task", 0, 0, term::ButtonMiddle);
  EXPECT_EQ(ed.a->Message().Text, "This document is read-only.");
  EXPECT_EQ(ed.a->Docs().buf().LineText(0), "- [ ] task");
}

TEST(MouseText, MiddleButtonPastesAndRightButtonCopiesAWord) {
  Editor ed("first second\n");
  sys::Copy("");
  const uint64_t version = ed.a->Docs().buf().Version();
  ed.press("second", 0, 0, term::ButtonMiddle);
  EXPECT_EQ(ed.a->Docs().buf().Version(), version) << "an empty clipboard changes nothing";
  sys::Copy("new ");
  ed.press("second", 0, 0, term::ButtonMiddle);
  EXPECT_EQ(ed.a->Docs().buf().LineText(0), "first new second");
  ed.press("first", 4, 0, term::ButtonRight);
  EXPECT_EQ(ed.selected(), "first");
  EXPECT_EQ(sys::Paste(), "first");
  EXPECT_EQ(ed.a->Message().Text, "Copied \"first\"");
}

TEST(MouseText, CtrlClickFollowsLinks) {
  ScratchDir d;
  d.file("Other Note.md", "# Other\n");
  mkdir((d.path + "/folder.md").c_str(), 0700);
  std::vector<std::string> opened;
  Config cfg;
  d.file("v1.2 notes.md", "dotted\n");
  cfg.Files = {d.file("a.md", "[[Other Note]] and https://example.com/page here\n[dir](folder.md) plain [[v1.2 notes]]\n")};
  cfg.OpenURL = [&opened](const std::string& url) -> sys::Status {
    opened.push_back(url);
    if (url.find("fail") != std::string::npos) return sys::Error("no opener");
    return sys::Ok();
  };
  Editor ed("", 80, 24, cfg);
  ed.press("[[Other", 2, term::ModCtrl);
  ASSERT_EQ(ed.a->Docs().Count(), 2);
  EXPECT_EQ(ed.a->Docs().buf().Path(), d.path + "/Other Note.md");
  EXPECT_EQ(ed.a->Message().Text, "Opened Other Note.md");
  ed.a->Docs().Select(0);
  ed.a->draw();
  ed.now += milliseconds(1000);
  ed.press("[[Other", 2, term::ModCtrl);  // open already: its tab comes forward
  EXPECT_EQ(ed.a->Docs().Count(), 2);
  EXPECT_EQ(ed.a->Docs().Current(), 1);

  ed.a->Docs().Select(0);
  ed.a->draw();
  ed.now += milliseconds(1000);
  ed.press("example.com", 0, term::ModCtrl);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/page"});
  EXPECT_EQ(ed.a->Message().Text, "Opened https://example.com/page");
  EXPECT_EQ(ed.v().Cursor, (buffer::Pos{0, 0})) << "a followed link leaves the cursor";

  // A folder behind a link is refused.
  ed.now += milliseconds(1000);
  ed.press("[dir", 1, term::ModCtrl);
  EXPECT_EQ(ed.a->Message().Text, "Could not open folder.md: not a regular file");
  EXPECT_EQ(ed.a->Docs().Count(), 2);

  // Plain text, and a link without Ctrl, place the cursor.
  ed.now += milliseconds(1000);
  ed.press("plain", 2, term::ModCtrl);
  EXPECT_EQ(ed.v().Cursor, (buffer::Pos{1, 19}));
  ed.now += milliseconds(1000);
  ed.press("example.com", 0);
  EXPECT_EQ(opened.size(), 1u);

  // A dot in a note's name is no extension when only the note exists.
  ed.now += milliseconds(1000);
  ed.press("[[v1", 3, term::ModCtrl);
  EXPECT_EQ(ed.a->Docs().buf().Path(), d.path + "/v1.2 notes.md");
}

TEST(MouseText, AFailingOpenerIsReported) {
  Config cfg;
  cfg.OpenURL = [](const std::string&) -> sys::Status { return sys::Error("no opener"); };
  Editor ed("<https://example.com/" + std::string(70, 'x') + ">\n", 120, 24, cfg);
  ed.press("example", 0, term::ModCtrl);
  EXPECT_EQ(ed.a->Message().Text, "Could not open https://example.com/" + std::string(70, 'x') + ": no opener");
  EXPECT_EQ(ed.a->Message().Kind, msgAlert);
}

TEST(MouseTabs, HitsAndClicks) {
  auto a = headlessApp(60, 24);
  a->Do(ActNew);
  a->Do(ActNew);
  a->Docs().Select(0);
  typeString(*a, "x");  // a modified tab is one cell wider: "●"
  const term::Rect strip{0, 1, 60, 1};
  auto hits = tabHits(a->Docs(), strip);
  ASSERT_EQ(hits.size(), 6u);
  // " ● untitled.md " is 15 cells, then its cross and a blank.
  EXPECT_EQ(hits[0].rect, (term::Rect{0, 1, 15, 1}));
  EXPECT_EQ(hits[1].rect, (term::Rect{15, 1, 1, 1}));
  EXPECT_TRUE(hits[1].close);
  EXPECT_EQ(hits[2].rect.X, 17);
  EXPECT_EQ(hits[5].index, 2);
  // A strip too narrow for the last tab leaves it out.
  EXPECT_EQ(tabHits(a->Docs(), {0, 1, 40, 1}).size(), 4u);

  a->draw();
  a->handle(mouse(term::ButtonLeft, 18, 1));
  EXPECT_EQ(a->Docs().Current(), 1);
  a->handle(mouse(term::ButtonRight, 1, 1));  // only the left button acts
  EXPECT_EQ(a->Docs().Current(), 1);
  a->handle(mouse(term::ButtonLeft, 15, 1));  // the modified tab's cross asks first
  EXPECT_EQ(a->Docs().Current(), 0);
  EXPECT_TRUE(shows(*a, "Unsaved changes"));
  EXPECT_EQ(a->Docs().Count(), 3);
}

}  // namespace
}  // namespace kiv::ui
