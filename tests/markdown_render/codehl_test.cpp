/*
 * Tests fenced-code highlighting. lookupLang maps a fence info string to a language definition: it
 * gives null for plain-text names and the "_generic" definition for unknown ones. HighlightCode
 * escapes the code as HTML and wraps each token in a span with a "tok-" class, and the scanning
 * rules change with the language family: generic code, data files, diffs, markup and CSS. Every
 * case compares the whole HTML string, so a change in escaping or span placement shows at once.
 */
#include <gtest/gtest.h>

#include <string>

#include "markdown/codehl.h"
#include "markdown/langs.h"

namespace kiv::markdown {
namespace {

struct Case {
  const char* lang;
  std::string code;
  std::string html;
};

void expectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(HighlightCode(c.code, c.lang), c.html) << "lang " << c.lang << ", code " << c.code;
  }
}

TEST(LookupLang, NamesAliasesAndFallbacks) {
  const langDef* python = lookupLang("python");
  const langDef* generic = lookupLang("_generic");
  ASSERT_NE(python, nullptr);
  ASSERT_NE(generic, nullptr);
  // Only the first word counts, ending at a space or a comma, and case does not matter. "py3:x" is
  // no alias, so it falls back to the generic definition.
  EXPECT_EQ(lookupLang("Python {linenos}"), python);
  EXPECT_EQ(lookupLang("  py3:x"), generic);  // not an alias
  EXPECT_EQ(lookupLang("py,x"), python);
  EXPECT_EQ(lookupLang("JS"), lookupLang("javascript"));
  EXPECT_EQ(lookupLang("c++"), lookupLang("cpp"));
  EXPECT_EQ(lookupLang("tf"), lookupLang("hcl"));
  EXPECT_EQ(lookupLang("shell-session"), lookupLang("shell"));
  // These plain-text names give null, and so does the empty string. An unknown name gives generic
  // at any length, as the 500-character case shows.
  EXPECT_EQ(lookupLang("text"), nullptr);
  EXPECT_EQ(lookupLang("plaintext"), nullptr);
  EXPECT_EQ(lookupLang("none"), nullptr);
  EXPECT_EQ(lookupLang(""), nullptr);
  EXPECT_EQ(lookupLang("cobol"), generic);
  EXPECT_EQ(lookupLang("f#"), generic);  // fsharp has no definition of its own
  EXPECT_EQ(lookupLang(std::string(500, 'x')), generic);
}

TEST(LookupLang, EveryCanonicalNameHasADefinition) {
  // No canonical name may fall back to the generic definition.
  for (const char* name :
       {"go", "javascript", "typescript", "python", "rust", "c", "cpp", "csharp", "java", "kotlin", "swift",
        "ruby", "php", "shell", "powershell", "sql", "json", "yaml", "toml", "ini", "properties", "env",
        "dotenv", "html", "xml", "css", "diff", "lua", "dockerfile", "make", "hcl", "protobuf", "markdown",
        "haskell", "elixir", "zig", "r", "dart", "scala", "perl", "vim"}) {
    const langDef* d = lookupLang(name);
    ASSERT_NE(d, nullptr) << name;
    EXPECT_NE(d, lookupLang("_generic")) << name;
  }
}

TEST(HighlightCode, PlainLanguagesAreEscapedOnly) {
  // With no definition, the text is only escaped, with double quotes as &quot; and single quotes
  // as &#39;.
  expectAll({
      {"text", "a < b && \"c\" 'd'", "a &lt; b &amp;&amp; &quot;c&quot; &#39;d&#39;"},
      {"plaintext", "def x", "def x"},
      {"", "if x", "if x"},
  });
}

TEST(HighlightCode, GenericScannerRules) {
  // Python keywords are case-sensitive, so "DEF" stays plain, while SQL and PHP words match in any
  // case. A built-in or type name beats the call test. The call test allows blanks before "(":
  // "foo (x)" still gets tok-fn. "2e" is a number without exponent digits, and "10u64" ends at the
  // suffix's first digit. "1.x" is a number only up to the dot. A double-quoted Python string ends
  // at the line feed, while backtick strings and block comments cross lines. An unclosed block
  // comment runs to the end.
  expectAll({
      // Python: keyword, function name, built-in wins over the call test,
      // string and comment.
      {"python", "def main(): print(\"hi\")  # x",
       "<span class=\"tok-kw\">def</span> <span class=\"tok-fn\">main</span>(): "
       "<span class=\"tok-bi\">print</span>(<span class=\"tok-str\">&quot;hi&quot;</span>)  "
       "<span class=\"tok-com\"># x</span>"},
      {"python", "x1 = 0x1F", "x1 = <span class=\"tok-num\">0x1F</span>"},
      {"python", "\"\"\"doc\nmore\"\"\" x",
       "<span class=\"tok-str\">&quot;&quot;&quot;doc\nmore&quot;&quot;&quot;</span> x"},
      {"python", "\"open\nrest", "<span class=\"tok-str\">&quot;open</span>\nrest"},
      {"python", "DEF None", "DEF <span class=\"tok-cn\">None</span>"},
      {"python", "str(x)", "<span class=\"tok-typ\">str</span>(x)"},
      {"sql", "SELECT Count(*)",
       "<span class=\"tok-kw\">SELECT</span> <span class=\"tok-bi\">Count</span>(*)"},
      // Numbers: fraction, exponent with and without digits, a suffix up to
      // its first digit, and a digit glued to a word is no number.
      {"go", "1.5e-3 2e x 10u64 a2",
       "<span class=\"tok-num\">1.5e-3</span> <span class=\"tok-num\">2e</span> x "
       "<span class=\"tok-num\">10u</span>64 a2"},
      {"c", "1.x", "<span class=\"tok-num\">1</span>.x"},
      // Escapes inside strings, and a backtick string running across lines.
      {"go", "\"a\\\"b\" `x\ny`",
       "<span class=\"tok-str\">&quot;a\\&quot;b&quot;</span> <span class=\"tok-str\">`x\ny`</span>"},
      {"rust", "/* a\nb */ fn", "<span class=\"tok-com\">/* a\nb */</span> <span class=\"tok-kw\">fn</span>"},
      {"rust", "/* open", "<span class=\"tok-com\">/* open</span>"},
      // A trailing escape byte does not read past the end.
      {"c", "'\\", "<span class=\"tok-str\">&#39;\\</span>"},
      {"javascript", "x < y", "x &lt; y"},
      {"javascript", "`a<${b}>`", "<span class=\"tok-str\">`a&lt;${b}&gt;`</span>"},
      // Identifier start characters: PHP variables, case-insensitive words.
      {"php", "$x = NULL; ECHO", "$x = <span class=\"tok-cn\">NULL</span>; <span class=\"tok-kw\">ECHO</span>"},
      {"perl", "my @list", "<span class=\"tok-kw\">my</span> @list"},
      {"shell", "echo $HOME 'a\nb'",
       "<span class=\"tok-bi\">echo</span> $HOME <span class=\"tok-str\">&#39;a\nb&#39;</span>"},
      {"powershell", "<# c #> $True", "<span class=\"tok-com\">&lt;# c #&gt;</span> <span class=\"tok-cn\">$True</span>"},
      {"csharp", "@\"a\\\" x", "<span class=\"tok-str\">@&quot;a\\&quot;</span> x"},
      // Lua's block opener is read as a line comment first.
      {"lua", "--[[ a\nb ]] local",
       "<span class=\"tok-com\">--[[ a</span>\nb ]] <span class=\"tok-kw\">local</span>"},
      {"haskell", "{- x -} where", "<span class=\"tok-com\">{- x -}</span> <span class=\"tok-kw\">where</span>"},
      {"vim", "\" note\nlet x = 'y'",
       "<span class=\"tok-com\">&quot; note</span>\n<span class=\"tok-kw\">let</span> x = "
       "<span class=\"tok-str\">&#39;y&#39;</span>"},
      {"markdown", "use `code` here", "use <span class=\"tok-str\">`code`</span> here"},
      {"cobol", "while foo (x) # c",
       "<span class=\"tok-kw\">while</span> <span class=\"tok-fn\">foo</span> (x) <span class=\"tok-com\"># c</span>"},
      // Multi-byte text stays whole inside identifiers.
      {"go", "var café = 1",
       "<span class=\"tok-kw\">var</span> café = <span class=\"tok-num\">1</span>"},
  });
}

TEST(HighlightCode, DataScanner) {
  // Each line's key, up to but not including its separator, gets tok-attr, so the JSON brace falls
  // inside the first key's span. A later key on the same line is tok-str, and a separator inside
  // quotes does not split the key. YAML's "No" is a constant, a leading minus stays outside the
  // number, and a line with no separator stays plain.
  expectAll({
      {"json", "{\"a\": 1, \"b\": true}",
       "<span class=\"tok-attr\">{&quot;a&quot;</span>: <span class=\"tok-num\">1</span>, "
       "<span class=\"tok-str\">&quot;b&quot;</span>: <span class=\"tok-cn\">true</span>}"},
      {"yaml", "# note\n- key: value\n",
       "<span class=\"tok-com\"># note\n</span>- <span class=\"tok-attr\">key</span>: value\n"},
      {"yaml", "a: No\nb: v2", "<span class=\"tok-attr\">a</span>: <span class=\"tok-cn\">No</span>\n"
                               "<span class=\"tok-attr\">b</span>: v2"},
      {"toml", "\"k:x\" = -3.5", "<span class=\"tok-attr\">&quot;k:x&quot; </span>= -<span class=\"tok-num\">3.5</span>"},
      {"ini", "plain", "plain"},
      {"env", "X='un", "<span class=\"tok-attr\">X</span>=<span class=\"tok-str\">&#39;un</span>"},
  });
}

TEST(HighlightCode, DiffScanner) {
  // Each kind of diff line gets one span that includes its line feed; context lines stay plain.
  expectAll({
      {"diff", "diff --git a b\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-old\n+added\n ctx",
       "<span class=\"tok-com\">diff --git a b\n</span><span class=\"tok-attr\">--- a/f\n</span>"
       "<span class=\"tok-attr\">+++ b/f\n</span><span class=\"tok-bi\">@@ -1 +1 @@\n</span>"
       "<span class=\"tok-diff-del\">-old\n</span><span class=\"tok-diff-add\">+added\n</span> ctx"},
  });
}

TEST(HighlightCode, MarkupScanner) {
  // A tag span covers "<" and the name, attributes are tok-attr, values are tok-str, and ">" stays
  // outside. A lone "<" still opens a tag span, which runs to the end, and so does an unclosed
  // comment.
  expectAll({
      {"html", "<a href=\"x\">t</a>",
       "<span class=\"tok-tag\">&lt;a</span> <span class=\"tok-attr\">href</span>="
       "<span class=\"tok-str\">&quot;x&quot;</span>&gt;t<span class=\"tok-tag\">&lt;/a</span>&gt;"},
      {"xml", "<?xml v='1'?><!-- c --><x:y/>",
       "<span class=\"tok-tag\">&lt;?xml</span> <span class=\"tok-attr\">v</span>="
       "<span class=\"tok-str\">&#39;1&#39;</span>?&gt;<span class=\"tok-com\">&lt;!-- c --&gt;</span>"
       "<span class=\"tok-tag\">&lt;x:y</span>/&gt;"},
      {"html", "a < b", "a <span class=\"tok-tag\">&lt; b</span>"},
      {"html", "<!-- open", "<span class=\"tok-com\">&lt;!-- open</span>"},
  });
}

TEST(HighlightCode, CSSScanner) {
  // Text before "{" is tok-tag, leading blank included, and a property before ":" is tok-attr.
  // Values stay plain except strings. "scss" gets the same rules.
  expectAll({
      {"css", "a { color: red }",
       "<span class=\"tok-tag\">a </span>{<span class=\"tok-attr\"> color</span>: red }"},
      {"scss", "/* c */ a:hover{x:'y'}",
       "<span class=\"tok-com\">/* c */</span><span class=\"tok-tag\"> a:hover</span>{"
       "<span class=\"tok-attr\">x</span>:<span class=\"tok-str\">&#39;y&#39;</span>}"},
  });
}

}  // namespace
}  // namespace kiv::markdown
