/*
 * Exercises the search layer: matchers are built from a query with case, whole-word and
 * regular-expression flags, then run over buffers made from plain text. The cases check match
 * columns, the forward and backward finds with and without wrapping, chunked search against a
 * line-by-line reference, replacement templates, and replace-all with its undo step. Columns count
 * characters, not bytes: in "😀a😀a" the letters sit at columns 1 and 3.
 */
#include "buffer/search.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "buffer/buffer.h"

namespace kiv::buffer {
namespace {

// Unwraps the load result directly, so every text given here must load.
std::unique_ptr<Buffer> make(std::string_view text) { return std::move(FromBytes(std::string(text))).value(); }

// The flags follow the order of NewMatcher: case-sensitive, whole word, regular expression. A
// refused query is recorded as a test failure together with the engine's message.
Matcher matcher(std::string_view q, bool cs = false, bool ww = false, bool re = false) {
  auto m = NewMatcher(q, cs, ww, re);
  EXPECT_TRUE(m.ok()) << m.error().Message();
  return std::move(m).value();
}

using Cols = std::vector<std::pair<int64_t, int64_t>>;

// A limit of 0 returns every match (six in AllStopsAtTheLimit). Each match must start and end on
// the same line, so only the column pairs are kept.
Cols cols(const Buffer& b, const Matcher& m) {
  Cols out;
  for (const Range& r : b.FindAll(&m, 0)) {
    EXPECT_EQ(r.Start.Line, r.End.Line);
    out.emplace_back(r.Start.Col, r.End.Col);
  }
  return out;
}

// Literal search reports overlapping matches ("aa" in "aaaa" at 0, 1 and 2). Case folding maps one
// character to one character, so "straße" and "STRASSE" never meet. Hyphens and underscores join
// words. An empty regular-expression match is dropped: "x*" finds nothing in "abc".
TEST(Matcher, LineMatches) {
  struct {
    const char* line;
    const char* query;
    bool cs, ww, re;
    Cols want;
  } cases[] = {
      {"aaaa", "aa", true, false, false, {{0, 2}, {1, 3}, {2, 4}}},
      {"Äpfel und äpfel", "ä", false, false, false, {{0, 1}, {10, 11}}},
      {"Äpfel und äpfel", "ä", true, false, false, {{10, 11}}},
      {"STRASSE", "straße", false, false, false, {}},
      {"Straße", "STRASSE", false, false, false, {}},
      {"ǅ İx", "i", false, false, false, {{2, 3}}},
      {"the cat.", "cat", false, true, false, {{4, 7}}},
      {"(cat)", "cat", false, true, false, {{1, 4}}},
      {"cats bobcat cat_1 cat-like", "cat", false, true, false, {}},
      {"well-known", "well", false, true, false, {}},
      {"baaa", "a+", false, false, true, {{1, 4}}},
      {"abc", "x*", false, false, true, {}},
      {"xabxx", "x*", false, false, true, {{0, 1}, {3, 5}}},
      {"Foo foo", "foo", true, false, true, {{4, 7}}},
      {"Foo foo", "foo", false, false, true, {{0, 3}, {4, 7}}},
      {"ünï cat ünï", "cat", false, true, true, {{4, 7}}},
      {"€€ ab", "^€+", false, false, true, {{0, 2}}},
      {"😀a😀a", "a", false, false, false, {{1, 2}, {3, 4}}},
      {"😀a😀a", "a$", false, false, true, {{3, 4}}},
  };
  for (const auto& c : cases) {
    auto b = make(c.line);
    Matcher m = matcher(c.query, c.cs, c.ww, c.re);
    EXPECT_EQ(cols(*b, m), c.want) << c.line << " / " << c.query;
  }
}

// An empty query and a null matcher both find and replace nothing. The version stays at 1, so no
// change was recorded.
TEST(Matcher, EmptyOrMissingFindsNothing) {
  auto b = make("text");
  Matcher m = matcher("");
  EXPECT_TRUE(m.Empty());
  EXPECT_TRUE(b->FindAll(&m, 0).empty());
  EXPECT_FALSE(b->FindNext(&m, {0, 0}, true));
  EXPECT_FALSE(b->FindPrev(nullptr, {0, 0}, true));
  EXPECT_EQ(b->ReplaceAll(&m, "x"), 0);
  EXPECT_EQ(b->ReplaceAll(nullptr, "x"), 0);
  EXPECT_EQ(b->Version(), 1u);
}

// The message is the engine's text, then a colon and the query.
TEST(Matcher, BadExpressionReportsTheEngineMessage) {
  auto m = NewMatcher("a(b", true, false, true);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().Message(), "missing ): a(b");
}

// The offsets are bytes: in "écat" the é takes bytes 0 and 1, so 2..5 is "cat". It is not a whole
// word because a letter comes before it.
TEST(Matcher, WholeWordEdges) {
  EXPECT_TRUE(isWholeWord("a cat", 2, 5));
  EXPECT_FALSE(isWholeWord("écat", 2, 5));
  EXPECT_FALSE(isWholeWord("cat9", 0, 3));
  EXPECT_TRUE(isWholeWord("cat", 0, 3));
}

// Starting at {0,1}, inside the first "foo", skips that match and lands on {1,3}. A match that
// starts exactly at the position is returned. {1,9} lies inside the last "foo", so nothing follows
// unless the search wraps to {0,0}.
TEST(Find, NextWrapsAndSkipsTheMatchItIsIn) {
  auto b = make("foo bar\nxx foo foo\nbar");
  Matcher m = matcher("foo");
  EXPECT_EQ(b->FindNext(&m, {0, 1}, false), (Range{{1, 3}, {1, 6}}));
  EXPECT_EQ(b->FindNext(&m, {1, 3}, false), (Range{{1, 3}, {1, 6}}));
  EXPECT_FALSE(b->FindNext(&m, {1, 9}, false));
  EXPECT_EQ(b->FindNext(&m, {1, 10}, true), (Range{{0, 0}, {0, 3}}));
  // From the end of the only match, around to the match itself.
  auto one = make("a foo b");
  // Wrapping from the end of the only match comes round to that same match.
  EXPECT_EQ(one->FindNext(&m, {0, 5}, true), (Range{{0, 2}, {0, 5}}));
  EXPECT_FALSE(one->FindNext(&m, {0, 5}, false));
}

// From {2,3}, the "cd" at {2,2}-{2,4} ends past the start, so {0,3} is found instead. From {2,4}
// it ends exactly there and counts. From {0,4} the only earlier candidate overruns the start, so
// only wrapping finds the last match.
TEST(Find, PrevWrapsAndSkipsMatchesPastTheStart) {
  auto b = make("ab cd\nxx\nabcdef ab");
  Matcher m = matcher("cd");
  EXPECT_EQ(b->FindPrev(&m, {2, 3}, false), (Range{{0, 3}, {0, 5}}));
  EXPECT_EQ(b->FindPrev(&m, {2, 4}, false), (Range{{2, 2}, {2, 4}}));
  EXPECT_FALSE(b->FindPrev(&m, {0, 4}, false));
  EXPECT_EQ(b->FindPrev(&m, {0, 4}, true), (Range{{2, 2}, {2, 4}}));
}

TEST(Find, PrevFromTheOnlyMatchFindsItWhenWrapping) {
  auto b = make("one\ntwo match three\nfour");
  Matcher m = matcher("match");
  EXPECT_EQ(b->FindPrev(&m, {1, 4}, true), (Range{{1, 4}, {1, 9}}));
  EXPECT_EQ(b->FindPrev(&m, {1, 6}, true), (Range{{1, 4}, {1, 9}}));
  EXPECT_FALSE(b->FindPrev(&m, {1, 4}, false));
}

TEST(Find, AllStopsAtTheLimit) {
  auto b = make("a a a\na a\na");
  Matcher m = matcher("a");
  EXPECT_EQ(b->FindAll(&m, 0).size(), 6u);
  auto some = b->FindAll(&m, 4);
  ASSERT_EQ(some.size(), 4u);
  EXPECT_EQ(some.back(), (Range{{1, 0}, {1, 1}}));
}

// The reference set is built by running matchLine on each line's runes. FindAll, FindNext,
// FindPrev and FindIn must reproduce it exactly, including the anchors, the \b and (?m)/(?s)
// flags, and the multibyte characters.
TEST(Find, ChunkedSearchAgreesWithLineByLine) {
  // Enough lines for several chunks, mixed widths and anchors.
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    text += (i % 7 == 0) ? "Ünïcode line " : (i % 5 == 0) ? "the end\r" : "plain text the\n";
    if (i % 11 == 0) text += "€ and The 😀 theme\n";
  }
  auto b = make(text);
  struct {
    const char* q;
    bool cs, ww, re;
  } queries[] = {{"the", false, false, false}, {"the", true, true, false}, {"THE", false, true, false},
                 {"^the", false, false, true}, {"e$", false, false, true},  {"\\bthe\\b", true, false, true},
                 {"\\Athe", false, false, true}, {"(?m)^€", false, false, true}, {"ünï", false, false, false},
                 {"\\s+", false, false, true},        {"\\w+", false, false, true},    {"[a-z]*", true, false, true},
                 {"e|the", false, false, true},         {"e\\s*$", false, false, true}, {"(?s)d.", false, false, true},
                 {"the", true, true, true}};
  for (const auto& q : queries) {
    Matcher m = matcher(q.q, q.cs, q.ww, q.re);
    std::vector<Range> want;
    for (int64_t l = 0; l < b->LineCount(); ++l) {
      for (auto c : m.matchLine(b->LineRunes(l))) want.push_back({{l, c.first}, {l, c.second}});
    }
    EXPECT_EQ(b->FindAll(&m, 0), want) << q.q;
    ASSERT_FALSE(want.empty()) << q.q;
    // Position {LineCount,0} is one past the last line, so FindPrev from there must give the final
    // match.
    auto next = std::find_if(want.begin(), want.end(), [](const Range& r) { return r.Start >= Pos{1, 0}; });
    ASSERT_NE(next, want.end());
    EXPECT_EQ(b->FindNext(&m, {1, 0}, false), *next) << q.q;
    EXPECT_EQ(b->FindPrev(&m, {b->LineCount(), 0}, false), want.back()) << q.q;
    // A range of lines in the middle sees exactly the matches on them.
    std::vector<Range> part;
    for (const Range& r : want) {
      if (r.Start.Line >= 12345 && r.Start.Line < 23456) part.push_back(r);
    }
    // The line range is start-inclusive and end-exclusive, with a limit of 0.
    EXPECT_EQ(b->FindIn(&m, 12345, 23456, 0), part) << q.q;
  }
}

// Only a regular-expression matcher expands groups; a literal matcher inserts the template
// verbatim.
TEST(Replace, Templates) {
  auto b = make("key=value");
  Matcher re = matcher("(\\w+)=(\\w+)", false, false, true);
  EXPECT_EQ(b->Expansion(&re, {0, 0}, {0, 9}, "$2 is $1"), "value is key");
  Matcher lit = matcher("key=value");
  EXPECT_EQ(b->Expansion(&lit, {0, 0}, {0, 9}, "$2 is $1"), "$2 is $1");

  Matcher named = matcher("(?P<k>\\w+)=(?P<v_1>\\w+)", false, false, true);
  struct {
    const char* tmpl;
    const char* want;
  } cases[] = {{"${v_1}:${k}", "value:key"}, {"$$1", "$1"},       {"$1x", ""},      {"${1}x", "keyx"},
               {"$9", ""},                   {"$nope|", "|"},    {"a$", "a$"},     {"${", "${"},
               {"$k$v_1", "keyvalue"},       {"${0}", "key=value"}};
  for (auto c : cases) EXPECT_EQ(b->Expansion(&named, {0, 0}, {0, 9}, c.tmpl), c.want) << c.tmpl;
}

// A reference to a group the expression lacks would expand to nothing.
TEST(Replace, TemplatesReferringToMissingGroupsAreRefused) {
  Matcher named = matcher("(?P<k>\\w+)=(\\w+)", false, false, true);
  struct {
    const char* tmpl;
    const char* err;  // "" when accepted
  } cases[] = {{"$1 $2 ${k} $0 ${0}", ""},
               {"$$3 and $ alone and ${", ""},
               {"$3", "the expression has no group $3"},
               {"${v}", "the expression has no group ${v}"},
               {"$1x", "the expression has no group ${1x}"},
               {"x$k", ""}};
  // A status that converts to true means the template was accepted. A bare "$1x" is reported in
  // its braced form, ${1x}.
  for (auto c : cases) {
    auto st = named.CheckTemplate(c.tmpl);
    EXPECT_EQ(st ? "" : st.error().Message(), c.err) << c.tmpl;
  }
  EXPECT_TRUE(matcher("(").CheckTemplate("$7").ok()) << "literal text has no groups to miss";
}

// All five replacements undo as one step, and nothing is left to undo after it.
TEST(Replace, AllIsOneUndoStep) {
  auto b = make("a cat, a cat\nno\ncat cat cat\n");
  Matcher m = matcher("cat");
  EXPECT_EQ(b->ReplaceAll(&m, "dog"), 5);
  EXPECT_EQ(b->Text(), "a dog, a dog\nno\ndog dog dog\n");
  ASSERT_TRUE(b->Undo());
  EXPECT_EQ(b->Text(), "a cat, a cat\nno\ncat cat cat\n");
  EXPECT_FALSE(b->CanUndo());
  ASSERT_TRUE(b->Redo());
  EXPECT_EQ(b->Text(), "a dog, a dog\nno\ndog dog dog\n");
}

// A line break in the replacement splits lines. The three matches become "1:a\n", " 2:b\n\n"
// across the original break, and "3:c\n".
TEST(Replace, RegexpGroupsAndLineBreaks) {
  auto b = make("a=1 b=2\nc=3");
  Matcher m = matcher("(\\w)=(\\d)", false, false, true);
  EXPECT_EQ(b->ReplaceAll(&m, "$2:$1\n"), 3);
  EXPECT_EQ(b->Text(), "1:a\n 2:b\n\n3:c\n");
  b->Undo();
  EXPECT_EQ(b->Text(), "a=1 b=2\nc=3");
}

TEST(Replace, OverlappingMatchesReplaceFromTheLeft) {
  struct {
    const char* text;
    const char* query;
    const char* with;
    int64_t count;
    const char* want;
  } cases[] = {{"aaaa", "aa", "b", 2, "bb"}, {"aaa", "aa", "b", 1, "ba"}, {"aaaaa", "aa", "aa", 2, "aaaaa"}};
  for (auto c : cases) {
    auto b = make(c.text);
    Matcher m = matcher(c.query);
    EXPECT_EQ(b->ReplaceAll(&m, c.with), c.count) << c.text;
    EXPECT_EQ(b->Text(), c.want) << c.text;
  }
}

// A read-only buffer reports zero replacements and keeps its text.
TEST(Replace, ReadOnlyReplacesNothing) {
  auto b = make("cat");
  b->SetReadOnly(true);
  Matcher m = matcher("cat");
  EXPECT_EQ(b->ReplaceAll(&m, "dog"), 0);
  EXPECT_EQ(b->Text(), "cat");
}

}  // namespace
}  // namespace kiv::buffer
