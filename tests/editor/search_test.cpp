// The view's search commands and the search that runs a slice at a time.
#include "editor/search.h"

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "editor/doc.h"

namespace kiv::editor {
namespace {

// Wraps NewMatcher's result in the shared_ptr form that View::Matcher and the searchers take. It
// records a test failure when the query is rejected.
std::shared_ptr<buffer::Matcher> matcher(std::string_view q, bool cs = false, bool ww = false, bool re = false) {
  auto m = buffer::NewMatcher(q, cs, ww, re);
  EXPECT_TRUE(m.ok());
  return std::make_shared<buffer::Matcher>(std::move(*m));
}

// A range within one line, from column a to column b.
Range range(int64_t line, int64_t a, int64_t b) { return {{line, a}, {line, b}}; }
// The selection ordered from start to end, whatever its direction.
Range selection(const View& v) { return {v.SelStart(), v.SelEnd()}; }

TEST(ViewSearch, StepsWrapBothWays) {
  Doc d("cat a cat\nno\ncat\n");
  View& v = d.view;
  v.Matcher = matcher("cat");
  const Range want[] = {range(0, 0, 3), range(0, 6, 9), range(2, 0, 3), range(0, 0, 3)};
  for (const Range& r : want) {
    // Each find records the match in LastFind as well as selecting it.
    ASSERT_TRUE(v.FindNext());
    EXPECT_EQ(selection(v), r);
    EXPECT_EQ(v.LastFind, r);
  }
  const Range back[] = {range(2, 0, 3), range(0, 6, 9), range(0, 0, 3), range(2, 0, 3)};
  for (const Range& r : back) {
    ASSERT_TRUE(v.FindPrev());
    EXPECT_EQ(selection(v), r);
  }
  // Dropping the search leaves FindNext nothing to use and clears HasLastFind.
  v.ClearSearch();
  EXPECT_FALSE(v.FindNext());
  EXPECT_FALSE(v.HasLastFind);
}

// A replacement happens only when the selection is exactly the last found match. Otherwise nothing
// changes, and the next match is selected instead, except with no selection at all, where the
// cursor stays at {0, 0}.
TEST(ViewSearch, ReplaceCurrentReplacesOnlyTheMatchLastFound) {
  struct {
    const char* name;
    std::function<void(View&)> select;
    bool replaced;
    const char* text;
    Range after;  // the selection afterwards
  } cases[] = {
      {"the found match", [](View& v) { v.FindNext(); }, true, "dog cat cat\n", range(0, 4, 7)},
      {"nothing selected", [](View&) {}, false, "cat cat cat\n", range(0, 0, 0)},
      {"a selection made by hand", [](View& v) { v.SetSelection({0, 1}, {0, 6}); }, false, "cat cat cat\n",
       range(0, 4, 7)},
      {"the found match, then shifted by hand",
       [](View& v) {
         v.FindNext();
         v.SetSelection({0, 0}, {0, 2});
       },
       false, "cat cat cat\n", range(0, 4, 7)},
  };
  for (const auto& c : cases) {
    // Labels every failure inside the loop with the case's name.
    SCOPED_TRACE(c.name);
    Doc d("cat cat cat\n");
    View& v = d.view;
    v.Matcher = matcher("cat");
    c.select(v);
    EXPECT_EQ(v.ReplaceCurrent("dog"), c.replaced);
    EXPECT_EQ(d.buf->Text(), c.text);
    EXPECT_EQ(selection(v), c.after);
  }
}

// The match was found, then the query or its switches changed: the old
// selection is no longer a match and stays.
TEST(ViewSearch, ReplaceCurrentChecksTheMatchStillMatches) {
  // The case-insensitive search selects "Cat". The new matcher no longer matches that selection,
  // so the first ReplaceCurrent only moves on to "cat" at 4-7. The second then replaces it.
  Doc d("Cat cat\n");
  View& v = d.view;
  v.Matcher = matcher("cat");
  ASSERT_TRUE(v.FindNext());
  ASSERT_EQ(selection(v), range(0, 0, 3));
  v.Matcher = matcher("cat", true);
  EXPECT_FALSE(v.ReplaceCurrent("dog"));
  EXPECT_EQ(d.buf->Text(), "Cat cat\n");
  EXPECT_EQ(selection(v), range(0, 4, 7));
  EXPECT_TRUE(v.ReplaceCurrent("dog"));
  EXPECT_EQ(d.buf->Text(), "Cat dog\n");
}

// $1 and $2 insert the regex groups, and after a replacement the next match is selected.
TEST(ViewSearch, ReplaceWithGroupsAndReadOnly) {
  Doc d("a=1 b=2\n");
  View& v = d.view;
  v.Matcher = matcher("(\\w)=(\\d)", false, false, true);
  ASSERT_TRUE(v.FindNext());
  EXPECT_TRUE(v.ReplaceCurrent("$2=$1"));
  EXPECT_EQ(d.buf->Text(), "1=a b=2\n");
  EXPECT_EQ(selection(v), range(0, 4, 7)) << "the next match is selected";
  EXPECT_EQ(v.ReplaceAll("<$1>"), 1);
  EXPECT_EQ(d.buf->Text(), "1=a <b>\n");
  // One Undo reverts the whole ReplaceAll but not the earlier ReplaceCurrent.
  ASSERT_TRUE(v.Undo());
  EXPECT_EQ(d.buf->Text(), "1=a b=2\n");

  // In a read-only buffer, finding still works, but both replace commands report no change.
  d.buf->SetReadOnly(true);
  ASSERT_TRUE(v.FindNext());
  EXPECT_FALSE(v.ReplaceCurrent("x"));
  EXPECT_EQ(v.ReplaceAll("x"), 0);
  EXPECT_EQ(d.buf->Text(), "1=a b=2\n");
}

// Sliced answers are the ones the whole-document search gives, also across
// slices and around the starting line.
TEST(IncrementalSearch, AgreesWithTheWholeDocumentSearch) {
  std::string text;
  for (int i = 0; i < 60000; i++) text += i % 9000 == 4500 ? "a needle here\n" : "plain hay, nothing else to see\n";
  Doc d(text);
  const buffer::Buffer& b = *d.buf;
  struct {
    const char* q;
    bool re;
  } queries[] = {{"needle", false}, {"n[e]+dle", true}, {"absent", false}, {"hay", false}};
  const buffer::Pos froms[] = {{0, 0}, {4500, 2}, {4500, 5}, {30000, 0}, {59999, 40}};
  for (auto q : queries) {
    auto m = matcher(q.q, false, false, q.re);
    // The sliced count must equal the whole-document FindAll given the same 10000.
    const int64_t all = static_cast<int64_t>(b.FindAll(m.get(), 10000).size());
    for (buffer::Pos from : froms) {
      SCOPED_TRACE(std::string(q.q) + " from line " + std::to_string(from.Line));
      IncrementalSearch s;
      s.Start(b, m, from, 10000);
      int steps = 0;
      while (s.Step()) steps++;
      EXPECT_TRUE(s.FindDone() && s.CountDone());
      EXPECT_EQ(s.Found(), b.FindNext(m.get(), from, true));
      EXPECT_EQ(s.Count(), all);
      if (std::string(q.q) == "needle") {
        EXPECT_GE(steps, 2) << "counting two megabytes takes two slices";
      }
    }
  }
}

// A step and a replace-all gathered in slices find what the searches of the
// whole document find: both ways, round the ends, on and around the
// starting line (several matches on it, the place inside one of them).
TEST(StepSearch, AgreesWithTheWholeDocumentSearch) {
  std::string text;
  for (int i = 0; i < 60000; i++) {
    text += i == 100 || i == 59000 ? "needle, needle, needleneedle\n"
            : i % 20000 == 7 ? "a needle here\n"
                             : "plain hay, nothing else to see\n";
  }
  Doc d(text);
  const buffer::Buffer& b = *d.buf;
  struct {
    const char* q;
    bool re;
  } queries[] = {{"needle", false}, {"n[e]+dle", true}, {"absent", false}, {"eedlen", false}};
  // Several starts sit on the lines with four matches, at a match's start or inside one.
  const buffer::Pos froms[] = {{0, 0},     {100, 0},   {100, 9},   {100, 30},  {20007, 2},
                               {40007, 9}, {30000, 0}, {59000, 22}, {59999, 40}};
  for (auto q : queries) {
    auto m = matcher(q.q, false, false, q.re);
    for (buffer::Pos from : froms) {
      for (int dir : {1, -1}) {
        SCOPED_TRACE(fmt::format("{} from {}:{} dir {}", q.q, from.Line, from.Col, dir));
        StepSearch s;
        // A direction of 1 is compared with FindNext and -1 with FindPrev from the same place.
        s.Start(b, m, from, dir);
        int steps = 0;
        while (s.Step()) steps++;
        ASSERT_TRUE(s.Done());
        EXPECT_EQ(s.Found(), dir > 0 ? b.FindNext(m.get(), from, true) : b.FindPrev(m.get(), from, true));
        if (!s.Found()) {
          // With no match the whole text is scanned, which must take at least three slices.
          EXPECT_GE(steps, 3) << "two megabytes searched in slices";
        }
      }
    }
    MatchCollector c;
    c.Start(b, m);
    // Run is repeated, given the clock's default time_point, until it returns false. The gathered
    // matches must equal FindAll with 0.
    while (c.Run(MatchCollector::Clock::time_point{})) {
    }
    EXPECT_EQ(c.Matches(), b.FindAll(m.get(), 0)) << q.q;
  }
}

}  // namespace
}  // namespace kiv::editor
