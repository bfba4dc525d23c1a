/*
 * Table-driven tests of the View's editing commands: typing with auto-pairing, markdown markers,
 * grapheme-aware motion and deletion, Enter continuing lists and quotes, line moves, indentation,
 * clipboard, undo and read-only refusal. Each case builds a MarkedDoc from a string in which | is
 * the cursor and ^ the anchor, runs an Op on its view, and compares show() of the view with the
 * expected marked string. runCases also undoes until the history is empty and checks that the
 * buffer holds the unmarked original again. runHighlighted instead attaches a Highlighter, so the
 * view can tell code, front matter and math from prose, and checks only the result. A few tests
 * drive the undo clock or the read-only flag directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "editor/actions.h"
#include "editor/highlight.h"
#include "marked.h"
#include "sys/clipboard.h"

namespace kiv::editor {
namespace {

// Documents in the tables mark the cursor with "|" and, when something is
// selected, the anchor with "^".
constexpr marked::Marks kMarks{U'|', U'^'};

// Both helpers pass kMarks, so every table in this file reads | as the cursor and ^ as the anchor.
marked::Marked parse(std::string_view s) { return marked::parse(s, kMarks); }
std::string show(const View& v) { return marked::show(v, kMarks); }

// Binds kMarks into the shared marked::MarkedDoc, whose buf and view the tests use directly; any
// Options pass straight through.
struct MarkedDoc : marked::MarkedDoc {
  explicit MarkedDoc(std::string_view m, Options o = Options()) : marked::MarkedDoc(m, o, kMarks) {}
};

using Op = std::function<void(View&)>;

// before and after are marked documents, and op runs between them. They are raw C strings, so
// whatever they point at must outlive the table; the Graphemes test keeps its built strings alive
// for this reason.
struct Case {
  const char* name;
  const char* before;
  Op op;
  const char* after;
};

// The lambda copies the string_view, not the text, so the view must point at storage that lives as
// long as the Op does; U"..." literals do. Each rune goes through InsertRune, so pairing and
// over-typing apply to every character just as when it is typed.
Op type(std::u32string_view text) {
  return [text](View& v) {
    for (char32_t r : text) v.InsertRune(r);
  };
}

// Runs each case, checks the result and that one undo gives the text back.
void runCases(const std::vector<Case>& cases, Options o = Options()) {
  // A fresh document for each case keeps cases from sharing undo history or clipboard-independent
  // state.
  for (const Case& c : cases) {
    MarkedDoc d(c.before, o);
    // The expected text after undoing is the before string with its marks removed.
    std::string original = parse(c.before).text;
    c.op(d.view);
    EXPECT_EQ(show(d.view), c.after) << c.name;
    // Undo returns false once nothing is left, so this reverts a whole multi-step edit; "pair then
    // close" types three runes, for example, and all of them must come back out.
    while (d.view.Undo()) {
    }
    // A range from {0, 0} to {LineCount(), 0} is used here to read the buffer's whole text.
    EXPECT_EQ(d.buf->TextRange({0, 0}, {d.buf->LineCount(), 0}), original) << c.name << " (undone)";
  }
}

TEST(Typing, PairsOverTypingAndWrapping) {
  // Pairing looks at the neighbours of the cursor: "(" gets a partner at a line end ("f|" becomes
  // "f(|)") but not before a letter, and "<" only after a space or at line start. With a
  // selection, a marker wraps it, the same marker again unwraps it, and "<" or a letter replaces
  // it.
  runCases({
      {"no pair before a word", "|abc", type(U"("), "(|abc"},
      {"pair at line end", "f|", type(U"("), "f(|)"},
      {"step over the partner", "f(|)", type(U")"), "f()|"},
      {"pair then close", "|", type(U"[x]"), "[x]|"},
      {"apostrophe inside a word", "don|", type(U"'t"), "don't|"},
      {"underscore in an identifier", "snake|", type(U"_"), "snake_|"},
      {"angle after a letter", "a|", type(U"<"), "a<|"},
      {"angle after a space", "a |", type(U"<"), "a <|>"},
      {"angle at line start", "|", type(U"<"), "<|>"},
      {"quote pairs after a space", "say |", type(U"\""), "say \"|\""},
      {"quote steps over its partner", "\"|\"", type(U"\""), "\"\"|"},
      {"star wraps a selection", "^word|", type(U"*"), "*^word|*"},
      {"star twice gives the text back", "^word|", type(U"**"), "^word|"},
      {"selected markers unwrap", "^(word)|", type(U"("), "^word|"},
      {"angle replaces a selection", "^word|", type(U"<"), "<|"},
      {"letter replaces a selection", "a^bc|d", type(U"x"), "ax|d"},
      {"wrap across lines", "^a\nb|", type(U"`"), "`^a\nb|`"},
      {"no pair before a non-ASCII letter", "|é", type(U"("), "(|é"},
      {"an opening bracket is never stepped over", "(|(", type(U"("), "((|)("},
  });
  // With AutoPair off, each key inserts only itself, and ")" before ")" is inserted rather than
  // stepped over, giving "()|)".
  Options off;
  off.AutoPair = false;
  runCases({{"no pairing when off", "f|", type(U"(\""), "f(\"|"},
            {"no over-typing when off", "(|)", type(U")"), "()|)"}},
           off);
}

// Keys as typed: "\n" is Enter, "\b" Backspace, anything else a character.
Op keys(std::u32string_view text) {
  // Mapping "\n" and "\b" to InsertNewline and Backspace lets one string test list continuation
  // and deletion along with typing.
  return [text](View& v) {
    for (char32_t r : text) {
      if (r == '\n') v.InsertNewline();
      else if (r == '\b') v.Backspace();
      else v.InsertRune(r);
    }
  };
}

// As runCases, with the document's highlighter attached, so the view knows
// where code, front matter and math lie.
void runHighlighted(const std::vector<Case>& cases) {
  // Unlike runCases, there is no undo check here; only the marked result is compared.
  for (const Case& c : cases) {
    MarkedDoc d(c.before);
    // Built with default markdown options; the view keeps only its address in HL, and every call
    // on the view in this iteration happens while hl is alive.
    Highlighter hl{markdown::Options{}};
    d.view.HL = &hl;
    c.op(d.view);
    EXPECT_EQ(show(d.view), c.after) << c.name;
  }
}

// Emphasis markers such as * _ ~ = only wrap a selection; typed by hand they insert themselves, so
// "2 * 3 = 6" stays literal. Backspace between two stars takes just one, while between brackets it
// takes the pair.
TEST(Typing, MarkdownMarkersNeverLeaveStrayPartners) {
  runHighlighted({
      {"an equals sign", "|", keys(U"a = b"), "a = b|"},
      {"a product and a sum", "|", keys(U"2 * 3 = 6"), "2 * 3 = 6|"},
      {"italics typed by hand", "|", keys(U"*it* x"), "*it* x|"},
      {"bold typed by hand", "|", keys(U"**bold** text"), "**bold** text|"},
      {"underscores, tildes, highlights", "|", keys(U"_a_ ~~b~~ ==c=="), "_a_ ~~b~~ ==c==|"},
      {"a bullet list", "|", keys(U"* one\ntwo\nthree"), "* one\n* two\n* three|"},
      {"three backticks open a fence", "|", keys(U"```"), "```|"},
      {"a fence after indentation", "  |", keys(U"```"), "  ```|"},
      {"a fence in a list item", "- |", keys(U"```"), "- ```|"},
      {"a fence in a quote", "> |", keys(U"```"), "> ```|"},
      {"three backticks inside a line", "x |", keys(U"```"), "x ```|"},
      {"a code span pairs and is typed over", "x |", keys(U"`c` y"), "x `c` y|"},
      {"brackets and quotes still pair", "|", keys(U"f(x) [a](b) \"q\""), "f(x) [a](b) \"q\"|"},
      {"a marker wraps a selection", "^word|", keys(U"="), "=^word|="},
      {"a backtick wraps a selection", "^word|", keys(U"`"), "`^word|`"},
      {"Backspace takes one of two stars", "*|*", keys(U"\b"), "|*"},
      {"Backspace takes a bracket pair", "(|)", keys(U"\b"), "|"},
  });
}

// Inside a ``` fence, $$ math or --- front matter the text is not prose: a marker replaces a
// selection instead of wrapping it, backticks and stars don't pair, and lists don't continue,
// though brackets still pair. Typing ``` on a line inside an open fence closes it, and prose rules
// apply again after it.
TEST(Typing, CodeFrontMatterAndMathAreNotProse) {
  runHighlighted({
      {"stars in code", "```\n|\n```", keys(U"a *b* `c`"), "```\na *b* `c`|\n```"},
      {"brackets still pair in code", "```\n|\n```", keys(U"f("), "```\nf(|)\n```"},
      {"a marker replaces a selection in code", "```\n^x|\n```", keys(U"*"), "```\n*|\n```"},
      {"no list continues in code", "```\n- a|\n```", keys(U"\nb"), "```\n- a\nb|\n```"},
      {"no list continues in math", "$$\n- a|\n$$", keys(U"\n"), "$$\n- a\n|\n$$"},
      {"a code span in front matter", "---\nt: |\n---", keys(U"`x"), "---\nt: `x|\n---"},
      {"the closing fence line", "```\nx\n|\ny", keys(U"```"), "```\nx\n```|\ny"},
      {"prose again after the fence", "```\nx\n```\ny |", keys(U"`"), "```\nx\n```\ny `|`"},
      {"lists continue after the fence", "```\nx\n```\n- a|", keys(U"\n"), "```\nx\n```\n- a\n- |"},
  });
}

// Motion and deletion step by grapheme cluster, not by code point; each case also checks that one
// undo restores the text.
TEST(Graphemes, MotionAndDeletionByCluster) {
  Op right = [](View& v) { v.MoveRight(false); };
  Op left = [](View& v) { v.MoveLeft(false); };
  Op shiftRight = [](View& v) { v.MoveRight(true); };
  Op bs = [](View& v) { v.Backspace(); };
  Op del = [](View& v) { v.Delete(); };
  Op rightBs = [](View& v) {
    v.MoveRight(false);
    v.Backspace();
  };
  Op wordRight = [](View& v) { v.MoveWordRight(false); };
  Op wordLeft = [](View& v) { v.MoveWordLeft(false); };
  // Four regional indicators form two flags; one step or deletion takes exactly one pair, leaving
  // the second flag intact.
  const std::string flags = "\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7";  // Japan, France
  // Three emoji joined by U+200D, which must move and delete as one cluster.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  // A base emoji followed by a skin-tone modifier, one cluster.
  const std::string thumb = "\U0001F44D\U0001F3FD";
  const std::string jamo = "\u1100\u1161\u11A8";  // one syllable of three jamo
  std::vector<std::string> keep;  // the cases' texts live as long as the table
  // Case stores only const char*, so t moves each built string into keep and hands back its
  // c_str().
  auto t = [&keep](std::string s) { return keep.emplace_back(std::move(s)).c_str(); };
  // Reserving before the table is built keeps the vector from reallocating; the table makes fewer
  // than 64 calls to t, and a reallocation would move short strings stored inline and leave
  // earlier pointers dangling.
  keep.reserve(64);
  // The last cases show that code points outside any cluster, a control, a bidi override, a lone
  // joiner or a lone tag, each take one step of their own.
  runCases({
      {"Right over a flag", t("f|" + flags + "g"), right, t("f\U0001F1EF\U0001F1F5|\U0001F1EB\U0001F1F7g")},
      {"Right then Backspace takes a whole flag", t("f|" + flags + "g"), rightBs, t("f|\U0001F1EB\U0001F1F7g")},
      {"Left over a flag", t("f" + flags + "|g"), left, t("f\U0001F1EF\U0001F1F5|\U0001F1EB\U0001F1F7g")},
      {"Delete a flag", t("f|" + flags), del, t("f|\U0001F1EB\U0001F1F7")},
      {"Right over a family", t("a|" + family + "b"), right, t("a" + family + "|b")},
      {"Backspace a family", t("a" + family + "|b"), bs, "a|b"},
      {"Left over a family", t("a" + family + "|b"), left, t("a|" + family + "b")},
      {"Right over a skin tone", t("|" + thumb + "x"), right, t(thumb + "|x")},
      {"Backspace a skin tone", t(thumb + "|x"), bs, "|x"},
      {"Shift+Right selects a whole cluster", t("|" + thumb + "x"), shiftRight, t("^" + thumb + "|x")},
      {"Right over an accent", "|e\u0301x", right, "e\u0301|x"},
      {"Backspace an accented letter", "ae\u0301|x", bs, "a|x"},
      {"Delete an accented letter", "a|e\u0301x", del, "a|x"},
      {"Backspace Hangul jamo", t("x" + jamo + "|"), bs, "x|"},
      {"Left over Hangul jamo", t("x" + jamo + "|"), left, t("x|" + jamo)},
      {"a word ends after its accent", "|cafe\u0301 x", wordRight, "cafe\u0301| x"},
      {"a word starts before its letter", "x cafe\u0301|", wordLeft, "x |cafe\u0301"},
      {"a control is one step", "a|\x01" "b", right, "a\x01|b"},
      {"a bidi override is one step", "a\u202E|b", bs, "a|b"},
      {"a joiner outside emoji is one step", "a|\u200Db", right, "a\u200D|b"},
      {"a tag outside a flag is one step", "a\U000E0041|", bs, "a|"},
  });
}

TEST(Newline, ListsQuotesAndIndent) {
  Op enter = [](View& v) { v.InsertNewline(); };
  // Enter copies a list or quote prefix, with an ordered marker counting up and later items of the
  // same list renumbered ("4. y" becomes "5. y"). An empty item moves out one level, or at the top
  // level ends the list. A marker needs a blank after it and at most nine digits.
  runCases({
      {"bullet continues", "  - item|", enter, "  - item\n  - |"},
      {"ordered renumbers the rest", "3. x|\n4. y\n5. z", enter, "3. x\n4. |\n5. y\n6. z"},
      {"paren marker", "1) a|", enter, "1) a\n2) |"},
      {"task box comes back empty", "- [x] done|", enter, "- [x] done\n- [ ] |"},
      {"split an item", "- ab|cd", enter, "- ab\n- |cd"},
      {"inside the marker", "|- item", enter, "\n- |- item"},
      {"empty nested item moves out", "  - |", enter, "- |"},
      {"empty top item ends the list", "- item\n- |", enter, "- item\n\n|"},
      {"empty task item keeps its box when moving out", "    - [ ] |", enter, "- [ ] |"},
      {"quote continues", "> quoted|", enter, "> quoted\n> |"},
      {"nested quote continues", "  > > deep|", enter, "  > > deep\n  > > |"},
      {"empty quote ends", "> |", enter, "\n|"},
      {"auto-indent", "    code|", enter, "    code\n    |"},
      {"indent cut at the cursor", "  |  x", enter, "  \n  |  x"},
      {"marker without blank is text", "-item|", enter, "-item\n|"},
      {"ten digits are no marker", "1234567890. x|", enter, "1234567890. x\n|"},
      {"selection is replaced, no list", "- ^ab|", enter, "- \n|"},
      {"renumber passes a nested item", "1. a|\n  2. b\n2. c", enter, "1. a\n2. |\n  2. b\n3. c"},
      {"renumber stops at a blank line", "1. a|\n\n2. c", enter, "1. a\n2. |\n\n2. c"},
  });
  // With tabs as the indent unit, moving an empty item out removes one tab.
  Options tabs;
  tabs.UseSpaces = false;
  runCases({{"tab-indented empty item loses one tab", "\t\t- |", enter, "\t- |"}}, tabs);
  // With AutoList and AutoIndent both off, Enter inserts a bare newline with no prefix and no
  // indent.
  Options plain;
  plain.AutoList = false;
  plain.AutoIndent = false;
  runCases({{"no continuation or indent when off", "  - x|", enter, "  - x\n|"}}, plain);
}

// Keys as typed, with Tab and Shift+Tab ("⇤") as the list keys.
Op listKeys(std::u32string_view text) {
  // '\t' calls Tab and U'⇤' calls Outdent, so a single string can nest and un-nest items while
  // typing.
  return [text](View& v) {
    for (char32_t r : text) {
      if (r == '\n') v.InsertNewline();
      else if (r == '\t') v.Tab();
      else if (r == U'⇤') v.Outdent();
      else v.InsertRune(r);
    }
  };
}

// A nested numbered list starts at 1 and the list around it goes on
// counting past it, however the nesting came about.
TEST(Newline, NestedNumbersFollowTheNesting) {
  // First case traced: Enter after "8. eight" gives 9 and 10; the next Enter gives "11. ", Tab
  // nests it as "    1. ", Enter gives "    2. ", and ⇤ brings the third item out, where it counts
  // on from 10 as 11.
  runCases({
      {"typed in and out", "8. eight|", listKeys(U"\nnine\nten\n\tsub\nsub2\n⇤eleven"),
       "8. eight\n9. nine\n10. ten\n    1. sub\n    2. sub2\n11. eleven|"},
      {"Enter on an empty nested item", "1. a\n    1. b\n    2. |", listKeys(U"\n"), "1. a\n    1. b\n2. |"},
      {"an item nested between two", "1. a\n2.| b\n3. c", listKeys(U"\t"), "1. a\n    1.| b\n2. c"},
      {"an item joins the nested list above", "1. a\n    1. x\n2.| b\n3. c", listKeys(U"\t"),
       "1. a\n    1. x\n    2.| b\n2. c"},
      {"an item out of the middle", "1. a\n    1. x\n    2.| y\n    3. z", listKeys(U"⇤"),
       "1. a\n    1. x\n2.| y\n    1. z"},
      {"two items nested at once", "1. a\n^2. b\n3. c|\n4. d", listKeys(U"\t"),
       "1. a\n    ^1. b\n    2. c|\n2. d"},
      {"a bullet leaves the numbers alone", "1. a\n1. b\n- |", listKeys(U"\t"), "1. a\n1. b\n    - |"},
      {"outdent at the margin changes nothing", "1. a\n3.| b", listKeys(U"⇤"), "1. a\n3.| b"},
  });
}

// The renumbering of later items belongs to the same undo step as the edit that caused it, so one
// Undo reverts both.
TEST(Newline, RenumberingIsPartOfTheSameUndoStep) {
  MarkedDoc d("1. a|\n2. b");
  d.view.InsertNewline();
  EXPECT_EQ(show(d.view), "1. a\n2. |\n3. b");
  EXPECT_TRUE(d.view.Undo());
  EXPECT_EQ(show(d.view), "1. a|\n2. b");

  MarkedDoc n("1. a\n2.| b\n3. c");
  n.view.Tab();
  EXPECT_EQ(show(n.view), "1. a\n    1.| b\n2. c");
  EXPECT_TRUE(n.view.Undo());
  EXPECT_EQ(n.buf->TextRange({0, 0}, {2, 4}), "1. a\n2. b\n3. c");
}

TEST(Deletion, BackspaceDeleteAndWords) {
  Op bs = [](View& v) { v.Backspace(); };
  Op del = [](View& v) { v.Delete(); };
  // Backspace in leading blanks goes back to the previous stop of four: six spaces become four,
  // four become none. With a non-blank to the left, it removes a single space. At the document
  // start it does nothing.
  runCases({
      {"pair removed together", "(|)", bs, "|"},
      {"soft tab back to a stop", "      |x", bs, "    |x"},
      {"soft tab of a whole stop", "    |x", bs, "|x"},
      {"plain character", "ab|c", bs, "a|c"},
      {"join lines", "ab\n|cd", bs, "ab|cd"},
      {"document start", "|ab", bs, "|ab"},
      {"selection", "a^bc|d", bs, "a|d"},
      {"non-blank left of spaces", "a   |x", bs, "a  |x"},
      {"delete inside a line", "a|bc", del, "a|c"},
      {"delete joins", "ab|\ncd", del, "ab|cd"},
      {"delete at the end", "ab|", del, "ab|"},
      {"word left", "foo bar|", [](View& v) { v.DeleteWordLeft(); }, "foo |"},
      {"word left at column 0 joins", "a\n|b", [](View& v) { v.DeleteWordLeft(); }, "a|b"},
      {"word right", "|foo bar", [](View& v) { v.DeleteWordRight(); }, "| bar"},
      {"to line end", "ab|cd\nef", [](View& v) { v.DeleteToLineEnd(); }, "ab|\nef"},
      {"to line end joins at the end", "ab|\nef", [](View& v) { v.DeleteToLineEnd(); }, "ab|ef"},
      {"to line end ignores a selection", "^a|bc", [](View& v) { v.DeleteToLineEnd(); }, "a|"},
      {"to line start", "ab|cd", [](View& v) { v.DeleteToLineStart(); }, "|cd"},
      {"hard break eats trailing spaces", "word   |", [](View& v) { v.InsertHardBreak(); }, "word  \n|"},
      {"hard break mid-line", "a|b", [](View& v) { v.InsertHardBreak(); }, "a  \n|b"},
  });
  // With tabs as the unit there is no soft tab, so four spaces become three.
  Options tabs;
  tabs.UseSpaces = false;
  runCases({{"no soft tab with tabs", "    |x", bs, "   |x"}}, tabs);
}

TEST(Deletion, QuickBackspacesUndoAsOneStep) {
  MarkedDoc d("abcd|");
  // The clock is advanced by 100 ms on each call, so the edits look quick; the three backspaces
  // then fall into one undo step.
  d.buf->SetUndoClock([&d] { return d.now += std::chrono::milliseconds(100); });
  for (int i = 0; i < 3; ++i) d.view.Backspace();
  EXPECT_EQ(show(d.view), "a|");
  EXPECT_TRUE(d.view.Undo());
  EXPECT_EQ(show(d.view), "abcd|");
}

TEST(Typing, QuickBurstIsOneStepSlowIsTwo) {
  MarkedDoc quick("|");
  // Same 100 ms clock as the deletion test: the two runes group into one step, which one Undo
  // removes entirely.
  quick.buf->SetUndoClock([&quick] { return quick.now += std::chrono::milliseconds(100); });
  quick.view.InsertRune('a');
  quick.view.InsertRune('b');
  quick.view.Undo();
  EXPECT_EQ(show(quick.view), "|");

  // Here the document keeps the clock it starts with, and under it the two runes undo separately,
  // so one Undo leaves "a".
  MarkedDoc slow("|");
  slow.view.InsertRune('a');
  slow.view.InsertRune('b');
  slow.view.Undo();
  EXPECT_EQ(show(slow.view), "a|");
}

TEST(Lines, DeleteDuplicateMove) {
  auto del = [](View& v) { v.DeleteLine(); };
  auto dup = [](View& v) { v.DuplicateLine(); };
  auto up = [](View& v) { v.MoveLines(-1); };
  auto down = [](View& v) { v.MoveLines(1); };
  // DeleteLine puts the cursor at the first non-blank of the line that moves up. A selection whose
  // end sits at column 0 leaves that end line alone ("^b..c..|d" deletes b and c). MoveLines at
  // the first or last line does nothing, and a moved block keeps its selection.
  runCases({
      {"delete the only line", "ab|c", del, "|"},
      {"delete the last line", "a\n  b\n|c", del, "a\n  |b"},
      {"delete to first non-blank", "|x\n  y", del, "  |y"},
      {"delete a block", "a\nb^b\nc|c\nd", del, "a\n|d"},
      {"delete whole lines stops before the end line", "a\n^b\nc\n|d", del, "a\n|d"},
      {"delete everything", "^a\nb\nc|", del, "|"},
      {"duplicate a line", "a|b\nc", dup, "ab\na|b\nc"},
      {"duplicate a block", "a\n^b\nc|\nd", dup, "a\nb\nc\nb\nc|\nd"},
      {"duplicate keeps the column clamped", "abc|\nx", dup, "abc\nabc|\nx"},
      {"move up at the top does nothing", "a|b\nc", up, "a|b\nc"},
      {"move down at the bottom does nothing", "a\nb|", down, "a\nb|"},
      {"move up", "a\nb|", up, "b|\na"},
      {"move down", "a|\nb", down, "b\na|"},
      {"move a block up", "0\n1\n2\n^3\n4\n5|\n6", up, "0\n1\n^3\n4\n5|\n2\n6"},
      {"move a block down", "0\n^1\n2|\n3", down, "0\n3\n^1\n2|"},
      {"move whole lines down", "^a\nb\n|c\nd", down, "c\n^a\nb\n|d"},
      {"move whole lines up", "a\n^b\n|c", up, "^b\n|a\nc"},
  });
}

TEST(Indentation, IndentOutdentTab) {
  auto indent = [](View& v) { v.Indent(); };
  auto outdent = [](View& v) { v.Outdent(); };
  auto tab = [](View& v) { v.Tab(); };
  // Indent adds four spaces and skips empty lines. Outdent removes up to one stop, so six spaces
  // become two. Tab inserts spaces at the cursor, replaces a one-line selection, nests a list item
  // when the cursor is anywhere in its prefix, and indents lines when the selection covers
  // several.
  runCases({
      {"indent one line", "a|b", indent, "    a|b"},
      {"indent an empty single line", "|", indent, "    |"},
      {"indent skips empty lines in a block", "^a\n\nb|", indent, "    ^a\n\n    b|"},
      {"outdent spaces by one stop", "      |x", outdent, "  |x"},
      {"outdent one tab", "\t\t|x", outdent, "\t|x"},
      {"outdent short indent", "  a|", outdent, "a|"},
      {"outdent a block", "^  a\n    b|", outdent, "^a\nb|"},
      {"tab inserts", "ab|", tab, "ab    |"},
      {"tab replaces a one-line selection", "a^bc|", tab, "a    |"},
      {"tab in a list marker nests", "- |", tab, "    - |"},
      {"tab anywhere in the prefix nests", "-| x", tab, "    -| x"},
      {"tab after the prefix inserts", "- x|", tab, "- x    |"},
      {"tab on lines indents", "^a\nb|", tab, "    ^a\n    b|"},
      // Regression: the whole line was replaced by the indent.
      {"tab on a whole-line selection indents it", "^ab\n|cd", tab, "    ^ab\n|cd"},
      // Regression: the end on the next line moved although its line got nothing.
      {"indent leaves the unindented end alone", "^ab\n|cd", indent, "    ^ab\n|cd"},
  });
  // With tabs, Indent inserts "\t", and Outdent removes one leading tab while keeping spaces after
  // it.
  Options tabs;
  tabs.UseSpaces = false;
  runCases({{"tab unit", "^a\nb|", [](View& v) { v.Indent(); }, "\t^a\n\tb|"},
            {"outdent leaves spaces after a tab", "\t  x|", [](View& v) { v.Outdent(); }, "  x|"}},
           tabs);
}

TEST(Indentation, RepeatedTabOnWholeLineSelectionKeepsToTheLine) {
  MarkedDoc d("^ab\n|cd\nef");
  for (int i = 0; i < 3; ++i) d.view.Tab();
  EXPECT_EQ(d.buf->LineText(0), "            ab");
  EXPECT_EQ(d.buf->LineText(1), "cd");
  EXPECT_EQ(d.buf->LineText(2), "ef");
}

TEST(Clipboard, CopyCutPasteAndLinks) {
  MarkedDoc d("one|\ntwo");
  // With nothing selected, Copy takes the current line with its newline, Cut removes that line,
  // and Paste puts it back before the cursor's line.
  EXPECT_TRUE(d.view.Copy());
  EXPECT_EQ(sys::Paste(), "one\n");
  EXPECT_TRUE(d.view.Cut());
  EXPECT_EQ(show(d.view), "|two");
  EXPECT_TRUE(d.view.Paste());
  EXPECT_EQ(show(d.view), "one\n|two");

  // With a selection, Cut takes only the selected text.
  MarkedDoc sel("a^bc|d");
  sel.view.Cut();
  EXPECT_EQ(sys::Paste(), "bc");
  EXPECT_EQ(show(sel.view), "a|d");

  // On a read-only buffer Copy still succeeds, while Cut and Paste report false and leave the text
  // as it was.
  MarkedDoc ro("x|");
  ro.buf->SetReadOnly(true);
  EXPECT_TRUE(ro.view.Copy());
  EXPECT_FALSE(ro.view.Cut());
  EXPECT_FALSE(ro.view.Paste());
  EXPECT_EQ(show(ro.view), "x|");

  // Paste reports false when the clipboard is empty.
  sys::Copy("");
  MarkedDoc empty("x|");
  EXPECT_FALSE(empty.view.Paste());

  auto paste = [](const char* t) { return [t](View& v) { v.PasteText(t); }; };
  // A URL pasted over a one-line selection without brackets becomes a link labelled with the
  // selection, and blanks around the URL are dropped. The scheme is matched in any case.
  // Everything else is inserted as given, without pairing or list prefixes.
  runCases({
      {"url over a word makes a link", "see ^site|.", paste(" https://ex.com/a "), "see [site](https://ex.com/a)|."},
      {"scheme case does not matter", "^x|", paste("MAILTO:a@b"), "[x](MAILTO:a@b)|"},
      {"url without selection", "a|", paste("https://ex.com"), "ahttps://ex.com|"},
      {"url over two lines", "^a\nb|", paste("https://ex.com"), "https://ex.com|"},
      {"url over brackets", "^[a]|", paste("https://ex.com"), "https://ex.com|"},
      {"not a url", "^a|", paste("ex.com"), "ex.com|"},
      {"a url with a space", "^a|", paste("https://a b"), "https://a b|"},
      {"multi-line list arrives unchanged", "  |", paste("- a\n  - b\n"), "  - a\n  - b\n|"},
      {"no pairing in a paste", "|", paste("(\"x"), "(\"x|"},
  });
}

// Undo on a fresh document reports false. After two undos and two redos the edits are back, and a
// third Redo reports false.
TEST(Undo, RestoresCursorAndRedoes) {
  MarkedDoc d("ab|");
  EXPECT_FALSE(d.view.Undo());
  d.view.InsertNewline();
  d.view.InsertRune('c');
  EXPECT_TRUE(d.view.Undo());
  EXPECT_TRUE(d.view.Undo());
  EXPECT_EQ(show(d.view), "ab|");
  EXPECT_TRUE(d.view.Redo());
  EXPECT_EQ(show(d.view), "ab\n|");
  EXPECT_TRUE(d.view.Redo());
  EXPECT_FALSE(d.view.Redo());
  EXPECT_EQ(show(d.view), "ab\nc|");
}

TEST(ReadOnly, EveryEditIsRefused) {
  // Every editing command is tried once on a read-only document.
  const std::vector<Op> ops = {
      [](View& v) { v.Insert("x"); },  [](View& v) { v.InsertRune('('); }, [](View& v) { v.InsertNewline(); },
      [](View& v) { v.InsertHardBreak(); }, [](View& v) { v.Backspace(); }, [](View& v) { v.Delete(); },
      [](View& v) { v.DeleteWordLeft(); }, [](View& v) { v.DeleteWordRight(); },
      [](View& v) { v.DeleteToLineEnd(); }, [](View& v) { v.DeleteToLineStart(); },
      [](View& v) { v.DeleteLine(); }, [](View& v) { v.DuplicateLine(); }, [](View& v) { v.MoveLines(1); },
      [](View& v) { v.MoveLines(-1); }, [](View& v) { v.Indent(); }, [](View& v) { v.Outdent(); },
      [](View& v) { v.Tab(); }, [](View& v) { v.PasteText("https://x"); },
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    // The list prefix, the nesting and the selection give each command something it could change.
    MarkedDoc d("- a\n  ^b|\n1. c");
    d.buf->SetReadOnly(true);
    // An unchanged Version shows that no edit reached the buffer, not merely that the text looks
    // the same.
    uint64_t version = d.buf->Version();
    ops[i](d.view);
    EXPECT_EQ(d.buf->Version(), version) << "op " << i;
    EXPECT_EQ(d.buf->TextRange({0, 0}, {3, 0}), "- a\n  b\n1. c") << "op " << i;
  }
}

TEST(LinePrefixes, ListItemsAndUrls) {
  struct {
    const char* line;
    bool item;
    int64_t len;
    bool task, ordered;
  } cases[] = {
      {"- a", true, 2, false, false},       {"-a", false, 0, false, false},
      {"  * [x] b", true, 8, true, false},  {"+ [?]  c", true, 7, true, false},
      {"- [q] c", true, 2, false, false},   {"- [x]c", true, 2, false, false},
      {"12) x", true, 4, false, true},      {"123456789. x", true, 11, false, true},
      {"1234567890. x", false, 0, false, false}, {"1.x", false, 0, false, false},
      {"-", false, 0, false, false},        {"- ", true, 2, false, false},
  };
  // Len counts indent, marker, blank and task box: "  * [x] b" is 2 + 2 + 4 = 8, and "+ [?]  c"
  // takes both blanks, giving 7. A box needs one character between brackets and a blank after it,
  // and "[q]" is no box.
  for (const auto& c : cases) {
    Doc d(c.line);
    auto it = parseListItem(d.buf->LineRunes(0));
    ASSERT_EQ(it.has_value(), c.item) << c.line;
    if (!it) continue;
    EXPECT_EQ(it->Len, c.len) << c.line;
    EXPECT_EQ(it->HasTask, c.task) << c.line;
    EXPECT_EQ(it->Ordered, c.ordered) << c.line;
  }
  // Any scheme followed by "://" counts, in any case; a missing colon or an embedded newline does
  // not.
  EXPECT_TRUE(isURL("obsidian://open?vault=x"));
  EXPECT_TRUE(isURL("FTP://host"));
  EXPECT_FALSE(isURL("http//x"));
  EXPECT_FALSE(isURL("https://a\nb"));
}

}  // namespace
}  // namespace kiv::editor
