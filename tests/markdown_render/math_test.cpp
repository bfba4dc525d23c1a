/*
 * Tests the TeX math converters: MathToText turns a snippet into plain Unicode text, and
 * renderMath appends HTML for it to a string. Tables of input and expected output check each
 * converter, and two further tests check that multi-byte characters stay whole and that very deep
 * nesting stays bounded and escaped. html wraps renderMath so both converters can be used as
 * functions that return a string, and validUTF8 backs the byte-level checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "markdown/math.h"

namespace kiv::markdown {
namespace {

// renderMath appends, so starting from an empty string leaves only the rendering of tex.
std::string html(std::string_view tex) {
  std::string out;
  renderMath(out, tex);
  return out;
}

// Valid UTF-8 in the sense that matters here: no lead byte without its
// continuation bytes and no stray continuation byte.
bool validUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: top bit clear gives 1, top bits 110 give 2, 1110 give 3 and
    // 11110 give 4. A continuation byte (10xxxxxx) in lead position gives 0, so it fails. For
    // example, 0xE2 >> 4 is 14, which gives 3 bytes.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut short by the end of the string fails here instead of reading past it.
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      // Every byte after the lead must have top bits 10.
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

TEST(MathToText, Conversions) {
  struct Case {
    const char* tex;
    const char* text;
  };
  // A braced script becomes Unicode super- or subscripts when each character has one (x^{10});
  // otherwise it stays as ^(...) (x^{ab}). A single plain character stays as x^b, and unknown
  // commands keep their backslashed name but lose their braces.
  const Case cases[] = {
      {"x^2 + y_i", "x² + yᵢ"},
      {"x^{10}", "x¹⁰"},
      {"x^{ab}", "x^(ab)"},
      {"x^b", "x^b"},
      {"a_{n+1}", "aₙ₊₁"},
      {"\\frac{a+b}{2}", "(a+b)/2"},
      {"\\frac{1}{2}", "1/2"},
      {"\\dfrac 1 {x y}", "1/(x y)"},
      {"\\sqrt{x+1}", "√(x+1)"},
      {"\\sqrt x", "√x"},
      {"\\binom{n}{k}", "C(n,k)"},
      {"\\alpha \\leq \\beta", "α ≤ β"},
      {"\\sin x", "sin x"},
      {"\\mathbb{R}", "\\mathbbR"},
      {"\\foo{x}", "\\foox"},
      {"a & b \\\\ c", "a b \\ c"},
      {"\\text{if } x", "if x"},
      {"\\text{\\alpha}", "\\alpha"},
      {"\\begin{matrix} a \\end{matrix}", "a"},
      {"\\left( x \\right)", "( x )"},
      {"a\\,b\\!c", "a\u2009bc"},
      {"\\qquad x", "\u2003\u2003 x"},
      {"x^{\\alpha}", "x^(α)"},
      {"  spaced \n\t out  ", "spaced out"},
      {"\\", "\\"},
      {"x^", "x"},
      {"\\mathbf{v} \\cdot \\vec{w}", "v · \\vecw"},
      {"\\lim_{x\\to 0} f", "lim _(x→ 0) f"},
      {"\\sum_{i=0}^{n} i", "∑ᵢ₌₀ⁿ i"},
  };
  // One EXPECT covers the whole table, so the streamed tex names the failing input.
  for (const Case& c : cases) EXPECT_EQ(MathToText(c.tex), c.text) << c.tex;
}

TEST(RenderMath, Conversions) {
  struct Case {
    const char* tex;
    const char* html;
  };
  // In HTML, variables are wrapped in <i>, & becomes an em space, and text inside \text or \texttt
  // is HTML-escaped.
  const Case cases[] = {
      {"x^2 + y_i", "<i>x</i><sup>2</sup> + <i>y</i><sub><i>i</i></sub>"},
      {"\\mathbb{R}", "\u211D"},
      {"\\mathcal{A}", "<span class=\"mathcal\">A</span>"},
      {"\\foo{x}", "<span class=\"unknown-cmd\">\\foo</span><i>x</i>"},
      {"a & b \\\\ c", "<i>a</i> \u2003 <i>b</i> \\ <i>c</i>"},
      {"\\frac{a}{b}",
       "<span class=\"frac\"><span class=\"frac-num\"><i>a</i></span><span class=\"frac-den\"><i>b</i></span></span>"},
      {"\\binom n k",
       "<span class=\"binom\"><span class=\"frac-num\"><i>n</i></span><span class=\"frac-den\"><i>k</i></span></span>"},
      {"\\sqrt[3]{x}",
       "<sup class=\"root-index\">3</sup><span class=\"sqrt\">&radic;<span class=\"sqrt-body\"><i>x</i></span></span>"},
      {"\\vec{v}\\hat a", "<span class=\"accented\" data-accent=\"\u2192\"><i>v</i></span>"
                          "<span class=\"accented\" data-accent=\"^\"><i>a</i></span>"},
      {"\\overline{z}", "<span class=\"overline\"><i>z</i></span>"},
      {"\\mathbf{F}\\emph{e}", "<b><i>F</i></b><i><i>e</i></i>"},
      {"\\text{a<b}", "a&lt;b"},
      {"\\texttt{x&y}", "<code>x&amp;y</code>"},
      {"\\begin{cases}x\\end{cases}",
       "<span class=\"env-start\"></span><i>x</i><span class=\"env-end\"></span>"},
      {"\\lim_{n}", "<span class=\"mathop\">lim</span><sub><i>n</i></sub>"},
      {"\\alpha<\\infty", "\u03B1&lt;\u221E"},
      {"\\<\"'", "&lt;&quot;&#39;"},
      {"\\", "\\"},
      {"x_", "<i>x</i><sub></sub>"},
      {"\\operatorname{sgn} x", "sgn <i>x</i>"},
      {"\\mathrm{d}x\\,\\quad", "d<i>x</i>  "},
      {"a\\!b", "<i>a</i><i>b</i>"},
      {"\\pmod{n}", "<span class=\"mathop\">pmod</span><i>n</i>"},
      {"\\tilde{x}\\dot y", "<span class=\"accented\" data-accent=\"~\"><i>x</i></span>"
                             "<span class=\"accented\" data-accent=\"·\"><i>y</i></span>"},
      {"\\textbf{B}\\mathtt{t}", "<b><i>B</i></b><code>t</code>"},
  };
  for (const Case& c : cases) EXPECT_EQ(html(c.tex), c.html) << c.tex;
}

TEST(Math, MultiByteAfterScriptOrBackslashStaysWhole) {
  // The || exempts inputs that are not valid UTF-8 themselves; for valid input, a multi-byte
  // character after ^, _ or a backslash must move as one unit.
  for (const char* tex : {"x^é", "x_€", "\\é", "a^\\€", "x^{\\é}", "\xC3", "x^\xE2\x82", "\\\xF0\x9F"}) {
    EXPECT_TRUE(validUTF8(html(tex)) || !validUTF8(tex)) << tex;
    EXPECT_TRUE(validUTF8(MathToText(tex)) || !validUTF8(tex)) << tex;
  }
  // A single non-ASCII script character is kept whole inside the sup.
  EXPECT_EQ(html("x^é"), "<i>x</i><sup>é</sup>");
  // A character with no Unicode subscript falls back to the parenthesised form.
  EXPECT_EQ(MathToText("x_€"), "x_(€)");
  // A backslash before a non-letter yields the character itself.
  EXPECT_EQ(html("\\€"), "€");
}

TEST(Math, DeepNestingIsCappedAndEscaped) {
  std::string tex;
  // 10000 groups are opened and never closed.
  for (int i = 0; i < 10000; ++i) tex += "^{";
  tex += "<x>";
  std::string out = html(tex);
  EXPECT_NE(out.find("&lt;x&gt;"), std::string::npos);
  EXPECT_EQ(out.find("<x>"), std::string::npos);
  // At 10000 levels, even one short tag per level would pass this bound, so the output proves the
  // nesting depth is capped.
  EXPECT_LT(out.size(), 30000u);
  std::string text = MathToText(tex);
  // Plain text is not HTML, so <x> appears literally rather than escaped.
  EXPECT_NE(text.find("<x>"), std::string::npos);
}

}  // namespace
}  // namespace kiv::markdown
