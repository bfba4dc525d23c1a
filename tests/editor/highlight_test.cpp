/*
 * Checks the Highlighter, which colours a line by walking states down from the document's top and
 * keeping them between calls. Computed counts state computations and Valid counts stored states
 * still usable. Buffer edits made through Doc reach the highlighter, which recomputes only from
 * the edited line down, and Invalidate drops the stored states. The tests ask for lines out of
 * order, edit, and compare first span kinds with what a full walk gives.
 */
#include "editor/highlight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "doc.h"

namespace kiv::editor {
namespace {

using markdown::Span;
using markdown::TokenKind;

// The kind of a line's first span, or TokText when the line has no spans, so an empty line reads
// as plain text.
TokenKind firstKind(Highlighter& h, View& v, int64_t line) {
  auto spans = h.SpansFor(v, line);
  return spans.empty() ? markdown::TokText : spans[0].Kind;
}

// n numbered plain lines, each ending in a newline, so body(40) gives forty lines.
std::string body(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "text " + std::to_string(i) + "\n";
  return s;
}

TEST(Highlighter, ComputesEachStateOnce) {
  Doc d("---\ntitle: x\n---\n" + body(40));
  Highlighter h{markdown::Options()};
  for (int64_t l = 10; l <= 20; ++l) h.SpansFor(d.view, l);
  EXPECT_EQ(h.Computed(), 21);
  for (int64_t l = 10; l <= 20; ++l) h.SpansFor(d.view, l);
  EXPECT_EQ(h.Computed(), 21);
  EXPECT_EQ(firstKind(h, d.view, 1), markdown::TokMarker);  // front matter key
  EXPECT_EQ(firstKind(h, d.view, 2), markdown::TokFence);
}

TEST(Highlighter, EditsRecomputeFromTheChangedLineOnly) {
  Doc d(body(100));
  Highlighter h{markdown::Options()};
  h.SpansFor(d.view, 99);
  EXPECT_EQ(h.Computed(), 100);
  d.buf->Insert({50, 0}, "x");
  h.SpansFor(d.view, 99);
  EXPECT_EQ(h.Computed(), 150);
}

TEST(Highlighter, DefinitionsGoOnThroughTheCache) {
  Doc d("[a]:\n  /url\n  'ti\ntle'\ntext\n");
  // Asked from the bottom first, so the states above come from the cache's
  // own pass, then again from stored states.
  for (int pass = 0; pass < 2; ++pass) {
    Highlighter h{markdown::Options()};
    if (pass == 1) h.SpansFor(d.view, 4);
    EXPECT_EQ(firstKind(h, d.view, 3), markdown::TokLinkText);
    EXPECT_EQ(firstKind(h, d.view, 1), markdown::TokURL);
    EXPECT_EQ(firstKind(h, d.view, 2), markdown::TokLinkText);
    EXPECT_EQ(firstKind(h, d.view, 4), markdown::TokText);
    EXPECT_FALSE(h.InBlock(d.view, 2));
  }
}

TEST(Highlighter, OpeningAFenceColoursTheLinesBelow) {
  Doc d(body(30));
  Highlighter h{markdown::Options()};
  for (int64_t l = 0; l < 30; ++l) EXPECT_EQ(firstKind(h, d.view, l), markdown::TokText);
  d.buf->Insert({3, 0}, "```\n");
  for (int64_t l = 4; l < 31; ++l) EXPECT_EQ(firstKind(h, d.view, l), markdown::TokCodeBlock) << l;
  // Closing it again restores plain text below.
  d.buf->InsertLine(10, "```");
  EXPECT_EQ(firstKind(h, d.view, 10), markdown::TokFence);
  EXPECT_EQ(firstKind(h, d.view, 20), markdown::TokText);
  // The redraw action forgets everything; results stay the same.
  h.Invalidate(0);
  EXPECT_EQ(h.Valid(), 0);
  EXPECT_EQ(firstKind(h, d.view, 5), markdown::TokCodeBlock);
}

TEST(Highlighter, ShrinkingDocumentCutsStates) {
  Doc d(body(50));
  Highlighter h{markdown::Options()};
  h.SpansFor(d.view, 49);
  EXPECT_EQ(h.Valid(), 50);
  d.buf->Delete({10, 0}, {49, 0});
  h.SpansFor(d.view, 5);
  // States past the new end must be dropped, so Valid stays at most 11 though 50 were stored.
  EXPECT_LE(h.Valid(), 11);
  EXPECT_TRUE(h.SpansFor(d.view, 11).empty());
  EXPECT_EQ(firstKind(h, d.view, 10), markdown::TokText);
}

TEST(Highlighter, OutsideTheDocumentChangesNothing) {
  Doc d(body(5));
  Highlighter h{markdown::Options()};
  // Neither LineCount nor -1 is a line, and asking for one computes and stores no state.
  EXPECT_TRUE(h.SpansFor(d.view, d.buf->LineCount()).empty());
  EXPECT_TRUE(h.SpansFor(d.view, -1).empty());
  EXPECT_EQ(h.Computed(), 0);
  EXPECT_EQ(h.Valid(), 0);
}

TEST(Highlighter, FrontMatterOnlyOnTheFirstLine) {
  Doc d("x\n---\na: b\n---");
  Highlighter h{markdown::Options()};
  // After a non-empty first line, "---" is a rule rather than front matter, so "a: b" stays plain
  // text.
  EXPECT_EQ(firstKind(h, d.view, 1), markdown::TokRule);
  EXPECT_EQ(firstKind(h, d.view, 2), markdown::TokText);
  d.buf->Delete({0, 0}, {1, 0});
  EXPECT_EQ(firstKind(h, d.view, 0), markdown::TokFence);
  EXPECT_EQ(firstKind(h, d.view, 1), markdown::TokMarker);
}

TEST(Highlighter, FenceLanguagesSurviveStorage) {
  // Many distinct languages and long fences go through the packed states.
  std::string text;
  // Each group is a four-backtick fence with its own language, a shorter "```" inside it that
  // stays code, and a closing "````"; 3 * 299 + 1 is the inner line of the last group.
  for (int i = 0; i < 300; ++i) text += "````lang" + std::to_string(i) + "\n```\n````\n";
  Doc d(text);
  Highlighter h{markdown::Options()};
  EXPECT_EQ(firstKind(h, d.view, 3 * 299 + 1), markdown::TokCodeBlock);
  EXPECT_EQ(firstKind(h, d.view, 3 * 299 + 2), markdown::TokFence);
}

}  // namespace
}  // namespace kiv::editor

namespace kiv::editor {
namespace {

// A line is coloured up to the limit and plain beyond it, and a fence it
// opens still reaches the lines below.
TEST(Highlighter, LongLinesAreColouredUpToTheLimit) {
  std::string words;
  while (static_cast<int64_t>(words.size()) < 2 * kColourLimit) words += "**bold** plain ";
  Doc d(words + "\n```" + words + "\ncode\n");
  Highlighter h{markdown::Options()};
  int64_t reach = 0;
  for (const Span& s : h.SpansFor(d.view, 0)) reach = std::max<int64_t>(reach, s.End);
  EXPECT_LE(reach, kColourLimit);
  EXPECT_GT(reach, kColourLimit - 100);
  EXPECT_EQ(firstKind(h, d.view, 2), markdown::TokCodeBlock);
}

}  // namespace
}  // namespace kiv::editor
