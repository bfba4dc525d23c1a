/*
 * Tests the line-by-line Markdown highlighter. HighlightLine takes one line and the LineState left
 * by the line before, and returns spans in code-point columns together with the state for the next
 * line. Most tests compare spans through a compact string form. run() chains states across lines
 * the way a cache does and checks each returned state against NextLineState. Other tests check
 * that options switch rules off, that the MayChangeState and CarriedState shortcut agrees with the
 * full rules, and that the math and escape search matches a plain reference on random lines.
 */
#include "markdown/editorhl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv::markdown {
namespace {

// TokenKind values index this table directly, so its order must follow the enum's numbering.
const char* kindName(TokenKind k) {
  static const char* names[] = {
      "Text",     "Marker",    "Heading",  "Bold",     "Italic",   "BoldItalic", "Strike",
      "Highlight", "Code",     "Fence",    "CodeBlock", "Quote",   "ListMarker", "TaskOpen",
      "TaskDone", "Rule",      "LinkText", "URL",      "LinkPunct", "WikiLink",  "Tag",
      "HTML",     "FrontMatter", "Math",   "Comment",  "Footnote", "BlockID",    "Table",
      "Escape",   "TrailingSpace"};
  return names[k];
}

// "Kind a-b Kind c-d": compact and readable in a failure message.
std::string show(const std::vector<Span>& spans) {
  std::string out;
  for (const auto& s : spans) {
    if (!out.empty()) out += ' ';
    out += kindName(s.Kind);
    out += ' ';
    out += std::to_string(s.Start);
    out += '-';
    out += std::to_string(s.End);
  }
  return out;
}

// Starts from an empty LineState rather than DocumentStart(), so a "---" line here reads as a rule
// and never opens front matter.
std::string body(std::string_view line, const Options& opts = Options()) {
  return show(HighlightLine(line, LineState{}, opts).Spans);
}

struct Case {
  const char* line;
  const char* want;
};

TEST(HighlightLine, BlockAndInlineRules) {
  // Spans are half-open code-point ranges: "# Title" gives Marker 0-1 and Heading 1-7, where the
  // heading includes the space. A "#" glued to a word is a tag, and seven hashes are nothing. An
  // ordered marker takes up to nine digits, so the ten-digit case gives no span. Lone "--" and
  // "===" lines are markers. "*a**" closes at the first star after the text, at column 3. A URL's
  // trailing period stays outside the span: 4-25, not 4-26.
  const Case cases[] = {
      {"# Title", "Marker 0-1 Heading 1-7"},
      {"#Title", "Tag 0-6"},
      {"####### seven", ""},
      {"### a *b*", "Marker 0-3 Heading 3-9 Italic 6-9"},
      {"> [!note]+ Title", "Quote 0-2 Marker 2-10"},
      {"> > x", "Quote 0-4"},
      {"[!note] x", "LinkText 1-6"},
      {"- [ ] task", "TaskOpen 0-6"},
      {"- [x] done", "TaskDone 0-6"},
      {"1) item", "ListMarker 0-3"},
      {"123456789. x", "ListMarker 0-11"},
      {"1234567890. x", ""},
      {"-", "ListMarker 0-1"},
      {"-x", ""},
      {"***", "Rule 0-3"},
      {" - - -", "Rule 1-6"},
      {"--", "Marker 0-2"},
      {"===", "Marker 0-3"},
      {"|---|:-:|", "Table 0-9"},
      {"| a | b |", "Table 0-1 Table 4-5 Table 8-9"},
      {"[^note]: text", "Footnote 0-9"},
      {"**bold** and *it*", "Bold 0-8 Italic 13-17"},
      {"***x***", "BoldItalic 0-7"},
      {"*a**", "Italic 0-3"},
      {"snake_case_name", ""},
      {"_it_ x", "Italic 0-4"},
      {"`a``", "Code 0-3"},
      {"``a` b``", "Code 0-8"},
      {"[text](url)", "LinkPunct 0-1 LinkText 1-5 LinkPunct 5-7 URL 7-10 LinkPunct 10-11"},
      {"![a](b)", "LinkPunct 0-1 LinkPunct 1-2 LinkText 2-3 LinkPunct 3-5 URL 5-6 LinkPunct 6-7"},
      {"[a][ref]", "LinkText 1-2 URL 4-7"},
      {"[[Note|alias]]", "WikiLink 0-14"},
      {"x [^1]", "Footnote 2-6"},
      {"[a\\]b]", "LinkText 1-5"},
      {"see https://example.com/a.", "URL 4-25"},
      {"xhttps://a.b", ""},
      {"wWW.a.b, c", "URL 0-7"},
      {"WWW.a.b", ""},
      {"text ^block-1", "BlockID 5-13"},
      {"text ^block 1", ""},
      {"a %%hidden", "Comment 2-10"},
      {"%%a%% b", "Comment 0-5"},
      {"==hi== ~~s~~", "Highlight 0-6 Strike 7-12"},
      {"$x$ $ y$ a$$b", "Math 0-3"},
      {"<b>x</b>", "HTML 0-3 HTML 4-8"},
      {"<a\\>b>", "Escape 2-4"},  // not a tag: text, as the parser reads it
      {"Mail <me.example.com> or <https://x.org/a b>", "URL 26-41"},  // a bare link
      {"<https://x.org> <me@x.org>", "URL 0-15 URL 16-26"},
      {"x <a href=\"q>r\"> y <!-- c -->", "HTML 2-16 HTML 19-29"},
      {"[foo]: /url \"t\"", "LinkPunct 0-1 LinkText 1-4 LinkPunct 4-6 URL 7-11 LinkText 12-15"},
      {"[foo]:", "LinkPunct 0-1 LinkText 1-4 LinkPunct 4-6"},
      {"\\*a*", "Escape 0-2"},
      {"#tag/sub- (#x) a#b", "Tag 0-8 Tag 11-13"},
      {"#123", ""},
      {"text  ", "TrailingSpace 4-6"},
      {"   ", ""},
      {"# ", "Marker 0-1 Heading 1-2 TrailingSpace 1-2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(body(c.line), c.want) << "line: " << c.line;
  }
}

TEST(HighlightLine, OptionsSwitchRulesOff) {
  // StrictOptions switches off tags, highlight, strike, math, comments, tables, task boxes, wiki
  // links, footnotes, bare URLs, block IDs and callouts. Without these rules, brackets fall back
  // to plain link text: "[[a]]" gives LinkText 1-3.
  Options off = StrictOptions();
  const Case cases[] = {
      {"#tag ==a== ~~b~~ $x$ %%c%% | d", ""},
      {"- [ ] task", "ListMarker 0-2 LinkText 3-4"},
      {"[[a]] [^1]", "LinkText 1-3 LinkText 7-9"},
      {"x https://a.b ^id", ""},
      {"|---|", ""},
      {"> [!note] x", "Quote 0-2 LinkText 3-8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(body(c.line, off), c.want) << "line: " << c.line;
  }
}

TEST(HighlightLine, ColumnsCountCodePoints) {
  // "é " is two code points, so "**ü**" spans columns 2-7 even though é and ü take two bytes each.
  // The two bad bytes count as two columns, and the space as a third, so "*a*" starts at column 3.
  EXPECT_EQ(body("é **ü** 日本"), "Bold 2-7");
  // Invalid UTF-8 is one replacement code point per bad byte.
  EXPECT_EQ(body("\xff\xfe *a*"), "Italic 3-6");
}

// A document fed line by line, the way the cache does it; each entry is the
// spans of one line.
std::vector<std::string> run(const std::vector<std::string>& lines, const Options& opts = Options()) {
  // NextLineState gets the line widened byte by byte, which matches its code points only for ASCII
  // lines, such as those the callers pass.
  std::vector<std::string> out;
  LineState st = DocumentStart();
  for (const auto& l : lines) {
    auto r = HighlightLine(l, st, opts);
    out.push_back(show(r.Spans));
    EXPECT_EQ(r.Next, NextLineState(std::u32string(l.begin(), l.end()), st, opts)) << l;
    st = r.Next;
  }
  return out;
}

TEST(HighlightLine, FrontMatter) {
  // At document start, "---" is a Fence. In "title: My note", the key with its colon is a Marker
  // (0-6) and the rest is FrontMatter (6-14). Inside front matter, "- a" is not read as a list.
  EXPECT_EQ(run({"---", "title: My note", "- a", "---", "# x"}),
            (std::vector<std::string>{"Fence 0-3", "Marker 0-6 FrontMatter 6-14", "FrontMatter 0-3",
                                      "Fence 0-3", "Marker 0-1 Heading 1-3"}));
  // Inside front matter, fence and math openers start nothing. " ... " closes the front matter
  // despite its blanks, and the Fence span covers all five columns.
  EXPECT_EQ(run({"---", "```", "$$", " ... ", "a"}),
            (std::vector<std::string>{"Fence 0-3", "FrontMatter 0-3", "FrontMatter 0-2", "Fence 0-5", ""}));
  // Only the first line of a document opens front matter.
  EXPECT_EQ(body("---"), "Rule 0-3");
  // A blank first line uses up the document start, so a later "---" is a rule.
  EXPECT_EQ(run({"", "---", "a: b"}), (std::vector<std::string>{"", "Rule 0-3", ""}));
  // After any line the document-start flag is cleared, and a plain line leaves the empty state.
  auto r = HighlightLine("x", DocumentStart(), Options());
  EXPECT_FALSE(IsDocumentStart(r.Next));
  EXPECT_EQ(r.Next, LineState{});
}

TEST(HighlightLine, Fences) {
  // Only a run of the opener's character at least as long as the opener closes the fence. Inside a
  // four-backtick fence, "```" and "~~~" stay code, and "`````" closes it.
  EXPECT_EQ(run({"````", "```", "~~~", "`````", "*a*"}),
            (std::vector<std::string>{"Fence 0-4", "CodeBlock 0-3", "CodeBlock 0-3", "Fence 0-5", "Italic 0-3"}));
  // The language is the info string's first word. A backtick fence whose info holds a backtick
  // opens nothing, while a tilde fence keeps "py`x" whole. Four leading spaces prevent a fence,
  // but a leading tab does not.
  auto r = HighlightLine("```go {linenos}", LineState{}, Options());
  EXPECT_TRUE(r.Next.InFence);
  EXPECT_EQ(r.Next.FenceChar, '`');
  EXPECT_EQ(r.Next.FenceLen, 3);
  EXPECT_EQ(r.Next.FenceLang, "go");
  EXPECT_EQ(HighlightLine("~~~ py`x", LineState{}, Options()).Next.FenceLang, "py`x");
  EXPECT_FALSE(HighlightLine("``` a`b", LineState{}, Options()).Next.InFence);
  EXPECT_FALSE(HighlightLine("    ```", LineState{}, Options()).Next.InFence);
  EXPECT_TRUE(HighlightLine("\t```", LineState{}, Options()).Next.InFence);
  // Closing: at most 3 blanks, nothing but white space after the run.
  EXPECT_EQ(run({"```", "    ```", "``` x", "   ```  ", "a"}),
            (std::vector<std::string>{"Fence 0-3", "CodeBlock 0-7", "CodeBlock 0-5", "Fence 0-8", ""}));
  // After the close the language is gone.
  LineState st = HighlightLine("```go", LineState{}, Options()).Next;
  // The language is carried on every line inside the fence, and the closing line resets the state
  // to exactly LineState{}.
  EXPECT_EQ(HighlightLine("x", st, Options()).Next.FenceLang, "go");
  EXPECT_EQ(HighlightLine("```", st, Options()).Next, LineState{});
}

TEST(HighlightLine, DisplayMath) {
  // Between "$$" lines, emphasis and other inline rules are off, and every line is one Math span.
  // The closer may carry blanks: " $$ " gives Math 0-4.
  EXPECT_EQ(run({"$$", "a_b *c*", " $$ ", "x"}),
            (std::vector<std::string>{"Math 0-2", "Math 0-7", "Math 0-4", ""}));
  // With Math off, "$$" opens nothing, so the next line's emphasis is highlighted.
  Options off;
  off.Math = false;
  EXPECT_EQ(run({"$$", "*a*"}, off), (std::vector<std::string>{"", "Italic 0-3"}));
}

// A link reference definition coloured as one over its lines; anything that
// cannot go on with it is read anew.
TEST(HighlightLine, MultiLineDefinitions) {
  struct multiCase {
    std::vector<std::string> lines;
    std::vector<std::string> want;
  };
  // The spans every case gives for its "[a]:" opening.
  const std::string def = "LinkPunct 0-1 LinkText 1-2 LinkPunct 2-4";
  // The destination and title may sit on later lines, and a quoted title may span lines as
  // LinkText (0-3, then 0-4). Once the title ends, the definition is over, so "(x)" is plain. A
  // line that cannot be a title, a blank line, or a quoted definition ends the continuation, and
  // the line is highlighted on its own.
  const multiCase cases[] = {
      {{"[a]:", "  /url", "  \"title\"", "x"}, {def, "URL 2-6", "LinkText 2-9", ""}},
      {{"[a]: /u", "'ti", "tle'", "*x*"}, {def + " URL 5-7", "LinkText 0-3", "LinkText 0-4", "Italic 0-3"}},
      {{"[a]:", "<my url> (t)", "(x)"}, {def, "URL 0-8 LinkText 9-12", ""}},
      {{"[a]: /u 'open", "still \\' on'", "x"}, {def + " URL 5-7 LinkText 8-13", "LinkText 0-12", ""}},
      // Not a title, a blank line, a line inside a quote: read anew.
      {{"[a]: /u", "not *a* title"}, {def + " URL 5-7", "Italic 4-7"}},
      {{"[a]: /u", "\"Quoted\" *text*"}, {def + " URL 5-7", "Italic 9-15"}},
      {{"[a]:", "", "/u"}, {def, "", ""}},
      {{"[a]: /u 'open", "", "x'"}, {def + " URL 5-7 LinkText 8-13", "", ""}},
      {{"> [a]:", "/u"}, {"Quote 0-2 LinkPunct 2-3 LinkText 3-4 LinkPunct 4-6", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.lines), c.want) << c.lines[0] << " / " << c.lines[1];
}

// The candidate states are the empty state, document start, and the state after each opener,
// reached from both of those.
TEST(HighlightLine, StateSkippingAgreesWithFullRules) {
  // A cache skips a line whose first non-space code point cannot change the
  // state; check that claim against the full rules on every state.
  std::vector<LineState> states = {LineState{}, DocumentStart()};
  for (const char* l : {"```", "~~~~ c", "$$", "---"}) {
    states.push_back(HighlightLine(l, LineState{}, Options()).Next);
    states.push_back(HighlightLine(l, DocumentStart(), Options()).Next);
  }
  const char* lines[] = {"", "  ", "a", "  # x", "> ```", "\u3000x", "- a", "* * *", "+++", "|a|", "\t```", "   ...",
                         " $$", "---", "~~~~~", "````"};
  for (const auto& st : states) {
    for (const char* l : lines) {
      std::string s(l);
      std::u32string u;
      auto r = HighlightLine(s, st, Options());
      // Widened byte by byte, so the check sees the same values that MayChangeState is given.
      for (char32_t c : std::u32string(s.begin(), s.end())) u.push_back(c);
      size_t i = 0;
      while (i < u.size() && IsWhiteSpace(u[i])) ++i;
      // Only lines whose first non-blank code point cannot change the state are checked, blank
      // lines included. For them, the next state must equal CarriedState(st).
      if (i == u.size() || !MayChangeState(u[i])) {
        EXPECT_EQ(r.Next, CarriedState(st)) << "line: " << l;
      }
    }
  }
}

TEST(HighlightLine, PathologicalLinesStayCorrect) {
  // Many openers without closers: each rule must give up without spans.
  for (char c : std::string("[<`$*_=~%")) {
    std::string line(5000, c);
    auto r = HighlightLine(line, LineState{}, Options());
    for (const auto& s : r.Spans) {
      EXPECT_TRUE(s.Kind == TokComment || s.Kind == TokFence || s.Kind == TokRule || s.Kind == TokMarker || s.Kind == TokCode ||
                  s.Kind == TokBoldItalic || s.Kind == TokHighlight || s.Kind == TokStrike)
          << c;
    }
  }
  EXPECT_EQ(body("[a [b [c"), "");
  // A closing run longer than the opening one ends the span inside it.
  EXPECT_EQ(body("` `` ``` ``"), "Code 0-3 Code 3-6 Code 6-11");
  // The closing "***" at columns 4-6 ends the bold after its first two stars, so Bold is 0-6 and
  // the third star stays plain.
  EXPECT_EQ(body("**a *** b"), "Bold 0-6");
}

}  // namespace
}  // namespace kiv::markdown

namespace kiv::markdown {
namespace {

// The plain reading of the math and escape rules, searching afresh for
// every opener: the remembered searches must give the same spans.
std::string plainDollars(const std::u32string& r) {
  // A "$" opens math up to the next "$", and a backslash skips the code point after it during the
  // search. For "$\$a$", the search skips column 2 and closes at column 4, giving Math 0-5. "$$"
  // with nothing between is no math; the search just moves one column on. Outside math, a
  // backslash before "$" or another backslash is a two-column Escape.
  std::vector<Span> out;
  int n = static_cast<int>(r.size());
  // Only "$" and "\" occur in the random alphabet, so they are the only escapable marks the
  // reference needs.
  auto isPunctAscii = [](char32_t c) { return c == '$' || c == '\\'; };
  for (int b = 0; b < n;) {
    if (r[b] == '$') {
      int k = b + 1;
      while (k < n && r[k] != '$') k += r[k] == '\\' ? 2 : 1;
      if (k < n && k > b + 1) {
        out.push_back({b, k + 1, TokMath});
        b = k + 1;
        continue;
      }
    } else if (r[b] == '\\' && b + 1 < n && isPunctAscii(r[b + 1])) {
      out.push_back({b, b + 2, TokEscape});
      b += 2;
      continue;
    }
    ++b;
  }
  return show(out);
}

TEST(HighlightLine, RememberedSearchesMatchPlainSearches) {
  // Runs of backslashes are where a remembered search could go wrong.
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so any failing line can be reproduced; it
  // keeps bits 16-30 of the state.
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7fff;
  };
  // "$" and "\" each come up with probability 2/5, so runs of backslashes and dollar signs are
  // common.
  const char32_t alphabet[] = {'$', '$', '\\', '\\', 'a'};
  // Strict options with math switched back on keep other inline rules out of the comparison.
  Options math = StrictOptions();
  math.Math = true;
  for (int round = 0; round < 3000; ++round) {
    std::u32string r = U"a";  // keeps block rules out of the way
    int len = 1 + static_cast<int>(next() % 24);
    for (int i = 0; i < len; ++i) r.push_back(alphabet[next() % 5]);
    std::string line(r.begin(), r.end());
    auto got = HighlightLine(line, LineState{}, math);
    std::vector<Span> kept;
    for (const auto& s : got.Spans) {
      // TrailingSpace spans are dropped because the reference never makes them.
      if (s.Kind != TokTrailingSpace) kept.push_back(s);
    }
    ASSERT_EQ(show(kept), plainDollars(r)) << "line: " << line;
  }
}

}  // namespace
}  // namespace kiv::markdown
