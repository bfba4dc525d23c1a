/*
 * Turns a TeX formula into HTML or into plain Unicode text. A braceMap built once per formula
 * records where every '{' closes. The mathWalker template splits the formula into cells, text
 * runs, scripts and commands, then calls the hooks of htmlMath or textMath. Nested groups are
 * walked recursively, one depth level each. Symbol and operator names are looked up in hash tables
 * built once. MathToText then collapses the text output's whitespace.
 */
#include "markdown/math.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <unordered_map>
#include <unordered_set>

#include "markdown/html_escape.h"

namespace kiv::markdown {

namespace {

// Deeper groups are written as text: the input is hostile or broken.
constexpr int maxDepth = 64;

// A command name without its backslash, paired with the output text that replaces it.
struct symbol {
  std::string_view name, text;
};

// An entry with empty text makes its command disappear from the output. The "mathbb{X}" keys are
// built from a font command and its argument.
constexpr symbol symbolList[] = {
    {"alpha", "\u03B1"}, {"beta", "\u03B2"}, {"gamma", "\u03B3"}, {"delta", "\u03B4"},
    {"epsilon", "\u03B5"}, {"varepsilon", "\u03B5"}, {"zeta", "\u03B6"}, {"eta", "\u03B7"},
    {"theta", "\u03B8"}, {"vartheta", "\u03D1"}, {"iota", "\u03B9"}, {"kappa", "\u03BA"},
    {"lambda", "\u03BB"}, {"mu", "\u03BC"}, {"nu", "\u03BD"}, {"xi", "\u03BE"}, {"pi", "\u03C0"},
    {"varpi", "\u03D6"}, {"rho", "\u03C1"}, {"varrho", "\u03F1"}, {"sigma", "\u03C3"},
    {"varsigma", "\u03C2"}, {"tau", "\u03C4"}, {"upsilon", "\u03C5"}, {"phi", "\u03C6"},
    {"varphi", "\u03D5"}, {"chi", "\u03C7"}, {"psi", "\u03C8"}, {"omega", "\u03C9"},
    {"Gamma", "\u0393"}, {"Delta", "\u0394"}, {"Theta", "\u0398"}, {"Lambda", "\u039B"},
    {"Xi", "\u039E"}, {"Pi", "\u03A0"}, {"Sigma", "\u03A3"}, {"Upsilon", "\u03A5"}, {"Phi", "\u03A6"},
    {"Psi", "\u03A8"}, {"Omega", "\u03A9"}, {"times", "\u00D7"}, {"div", "\u00F7"}, {"pm", "\u00B1"},
    {"mp", "\u2213"}, {"cdot", "\u00B7"}, {"cdots", "\u22EF"}, {"ldots", "\u2026"}, {"dots", "\u2026"},
    {"vdots", "\u22EE"}, {"ddots", "\u22F1"}, {"leq", "\u2264"}, {"le", "\u2264"}, {"geq", "\u2265"},
    {"ge", "\u2265"}, {"neq", "\u2260"}, {"ne", "\u2260"}, {"approx", "\u2248"}, {"equiv", "\u2261"},
    {"sim", "\u223C"}, {"simeq", "\u2243"}, {"cong", "\u2245"}, {"propto", "\u221D"}, {"ll", "\u226A"},
    {"gg", "\u226B"}, {"subset", "\u2282"}, {"supset", "\u2283"}, {"subseteq", "\u2286"},
    {"supseteq", "\u2287"}, {"in", "\u2208"}, {"notin", "\u2209"}, {"ni", "\u220B"}, {"cup", "\u222A"},
    {"cap", "\u2229"}, {"setminus", "\u2216"}, {"emptyset", "\u2205"}, {"varnothing", "\u2205"},
    {"forall", "\u2200"}, {"exists", "\u2203"}, {"nexists", "\u2204"}, {"neg", "\u00AC"},
    {"lnot", "\u00AC"}, {"land", "\u2227"}, {"wedge", "\u2227"}, {"lor", "\u2228"}, {"vee", "\u2228"},
    {"oplus", "\u2295"}, {"otimes", "\u2297"}, {"perp", "\u22A5"}, {"parallel", "\u2225"},
    {"angle", "\u2220"}, {"to", "\u2192"}, {"rightarrow", "\u2192"}, {"leftarrow", "\u2190"},
    {"leftrightarrow", "\u2194"}, {"Rightarrow", "\u21D2"}, {"Leftarrow", "\u21D0"},
    {"Leftrightarrow", "\u21D4"}, {"implies", "\u27F9"}, {"impliedby", "\u27F8"}, {"iff", "\u27FA"},
    {"mapsto", "\u21A6"}, {"uparrow", "\u2191"}, {"downarrow", "\u2193"}, {"updownarrow", "\u2195"},
    {"sum", "\u2211"}, {"prod", "\u220F"}, {"coprod", "\u2210"}, {"int", "\u222B"}, {"iint", "\u222C"},
    {"iiint", "\u222D"}, {"oint", "\u222E"}, {"bigcup", "\u22C3"}, {"bigcap", "\u22C2"},
    {"bigoplus", "\u2A01"}, {"bigotimes", "\u2A02"}, {"infty", "\u221E"}, {"partial", "\u2202"},
    {"nabla", "\u2207"}, {"surd", "\u221A"}, {"prime", "\u2032"}, {"degree", "\u00B0"},
    {"circ", "\u2218"}, {"bullet", "\u2219"}, {"star", "\u22C6"}, {"dagger", "\u2020"},
    {"ddagger", "\u2021"}, {"aleph", "\u2135"}, {"hbar", "\u210F"}, {"ell", "\u2113"}, {"Re", "\u211C"},
    {"Im", "\u2111"}, {"wp", "\u2118"}, {"therefore", "\u2234"}, {"because", "\u2235"},
    {"checkmark", "\u2713"}, {"mathbb{R}", "\u211D"}, {"mathbb{N}", "\u2115"}, {"mathbb{Z}", "\u2124"},
    {"mathbb{Q}", "\u211A"}, {"mathbb{C}", "\u2102"}, {"mathbb{P}", "\u2119"}, {"quad", "\u2003"},
    {"qquad", "\u2003\u2003"}, {",", "\u2009"}, {";", "\u2009"}, {"!", ""}, {" ", " "}, {"left", ""},
    {"right", ""}, {"displaystyle", ""}, {"limits", ""}, {"nolimits", ""},
};
// Catches an entry added to or dropped from the table by accident; the count must change with it.
static_assert(std::size(symbolList) == 152);

// Names written as upright function names rather than as italic variables.
constexpr std::string_view operatorList[] = {
    "sin", "cos", "tan",  "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh", "cosh",
    "tanh", "log", "ln",  "lg",  "exp", "min", "max",    "sup",    "inf",    "lim",  "det",
    "dim", "ker",  "deg", "gcd", "arg", "mod", "bmod",   "pmod",   "Pr",
};
static_assert(std::size(operatorList) == 31);

struct tables {
  std::unordered_map<std::string_view, std::string_view> symbols;
  std::unordered_set<std::string_view> operators;
};

// The tables are built on the first call and never changed after, so pointers into them stay
// valid; emplace keeps the first of a repeated name.
const tables& mathTables() {
  static const tables t = [] {
    tables t;
    for (const symbol& s : symbolList) t.symbols.emplace(s.name, s.text);
    for (std::string_view o : operatorList) t.operators.insert(o);
    return t;
  }();
  return t;
}

// A symbol by its key; the `mathbb{X}` keys are reached only through the
// font commands.
const std::string_view* findSymbol(std::string_view name) {
  const auto& s = mathTables().symbols;
  auto it = s.find(name);
  return it == s.end() ? nullptr : &it->second;
}

bool isOperator(std::string_view name) { return mathTables().operators.contains(name); }

// Characters with a raised form; the empty view for any other tells textMath to fall back to '^'.
std::string_view superscript(char c) {
  switch (c) {
    case '0': return "\u2070";
    case '1': return "\u00B9";
    case '2': return "\u00B2";
    case '3': return "\u00B3";
    case '4': return "\u2074";
    case '5': return "\u2075";
    case '6': return "\u2076";
    case '7': return "\u2077";
    case '8': return "\u2078";
    case '9': return "\u2079";
    case '+': return "\u207A";
    case '-': return "\u207B";
    case '=': return "\u207C";
    case '(': return "\u207D";
    case ')': return "\u207E";
    case 'n': return "\u207F";
    case 'i': return "\u2071";
    default: return {};
  }
}

// Characters with a lowered form; the empty view for any other makes textMath fall back to '_'.
std::string_view subscript(char c) {
  switch (c) {
    case '0': return "\u2080";
    case '1': return "\u2081";
    case '2': return "\u2082";
    case '3': return "\u2083";
    case '4': return "\u2084";
    case '5': return "\u2085";
    case '6': return "\u2086";
    case '7': return "\u2087";
    case '8': return "\u2088";
    case '9': return "\u2089";
    case '+': return "\u208A";
    case '-': return "\u208B";
    case '=': return "\u208C";
    case '(': return "\u208D";
    case ')': return "\u208E";
    case 'a': return "\u2090";
    case 'e': return "\u2091";
    case 'o': return "\u2092";
    case 'x': return "\u2093";
    case 'n': return "\u2099";
    case 'i': return "\u1D62";
    case 'j': return "\u2C7C";
    default: return {};
  }
}

// Only ASCII letters count, so the bytes of a UTF-8 character always fall into the non-letter
// runs.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Bytes of the code point starting at s[i]: a lead byte takes as many
// continuation bytes as it announces and as are there, so a group never
// splits a character.
std::size_t cpLen(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte 0xE2 wants 3 bytes; if only one continuation byte follows, the length is 2. A
  // stray continuation byte counts as 1.
  std::size_t want = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  std::size_t len = 1;
  while (len < want && i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
  return len;
}

// Where each '{' of a whole formula closes, found in one pass: a group
// nested many levels deep is then not scanned again at every level.
class braceMap {
 public:
  // For "a{b{c}}", close_[1] is 6 and close_[3] is 5. A '}' with no opener is ignored, and an
  // unclosed '{' keeps none. Offsets are stored as 32-bit values.
  explicit braceMap(std::string_view tex) : tex_(tex), close_(tex.size(), none) {
    std::vector<std::uint32_t> open;
    for (std::size_t i = 0; i < tex.size(); ++i) {
      if (tex[i] == '\\' && i + 1 < tex.size()) {
        // This skip keeps "\{" and "\}" out of the pairing.
        ++i;  // a backslash protects the next byte
      } else if (tex[i] == '{') {
        open.push_back(static_cast<std::uint32_t>(i));
      } else if (tex[i] == '}' && !open.empty()) {
        close_[open.back()] = static_cast<std::uint32_t>(i);
        open.pop_back();
      }
    }
  }

  // The index in s of the '}' closing the '{' at s[i], or s.size() when the
  // group does not close inside s. s is a view into the formula.
  std::size_t closeOf(std::string_view s, std::size_t i) const {
    // s must be a view into the same formula, so its offset comes from the pointer difference.
    std::size_t off = static_cast<std::size_t>(s.data() - tex_.data());
    std::uint32_t c = close_[off + i];
    // A closer past the end of s counts as unclosed here, so a group is never read beyond its
    // enclosing view.
    if (c == none || c >= off + s.size()) return s.size();
    return c - off;
  }

 private:
  static constexpr std::uint32_t none = 0xFFFFFFFF;
  std::string_view tex_;
  std::vector<std::uint32_t> close_;
};

// The argument after position i: a braced group without its braces
// (nested braces counted, a backslash protecting the next byte, an unclosed
// group running to the end), a command with its backslash, one character,
// or empty at the end. Moves i past it.
std::string_view readGroup(std::string_view s, std::size_t& i, const braceMap& braces) {
  const std::size_t n = s.size();
  while (i < n && isSpace(s[i])) ++i;
  if (i >= n) return {};
  if (s[i] == '{') {
    std::size_t j = braces.closeOf(s, i);
    std::string_view arg = s.substr(i + 1, j - (i + 1));
    // When the group is unclosed, j is n, so the argument runs to the end and i stops at n.
    i = j < n ? j + 1 : n;
    return arg;
  }
  std::size_t begin = i;
  if (s[i] == '\\') {
    std::size_t j = i + 1;
    // A letter command such as "\alpha" is taken whole; a non-letter one such as "\," takes a
    // single code point.
    if (j < n && isLetter(s[j])) {
      while (j < n && isLetter(s[j])) ++j;
    } else if (j < n) {
      j += cpLen(s, j);
    }
    i = j;
  } else {
    i += cpLen(s, i);
  }
  return s.substr(begin, i - begin);
}

// The letters of a command name after the backslash at i.
std::string_view commandName(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && isLetter(s[j])) ++j;
  return s.substr(i, j - i);
}

// The grammar both outputs share: cells, braces, scripts, commands and the
// depth cap. Out derives from it and writes the pieces: literal (symbols and
// whatever is past the depth cap), text (a run of plain characters), cell,
// script, op, unknown, and arguments for the commands that take them.
template <class Out>
class mathWalker {
 public:
  // Recursion depth rises by one per nested script or argument, so the cap also bounds the stack.
  // Past it, the raw group is written through literal.
  void walk(std::string_view s, int depth) {
    if (depth > maxDepth) {
      self().literal(s);
      return;
    }
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
      char c = s[i];
      if (c == '&') {
        self().cell();
        ++i;
      } else if (c == '{' || c == '}') {
        // Braces that are not an argument only group, so they are dropped from the output.
        ++i;
      } else if (c == '^' || c == '_') {
        ++i;
        // For "x^{10}" the group is "10"; for "x^10" it is only "1".
        std::string_view g = group(s, i);
        self().script(c, g, depth);
      } else if (c == '\\') {
        i = command(s, i + 1, depth);
      } else {
        // A text run stops at the next character the grammar treats specially.
        std::size_t j = s.find_first_of("\\^_{}&", i);
        if (j == std::string_view::npos) j = n;
        self().text(s.substr(i, j - i));
        i = j;
      }
    }
  }

 protected:
  // Nested walks share out_ and braces_, so the walkers themselves own no output.
  mathWalker(std::string& out, const braceMap& braces) : out_(out), braces_(braces) {}

  std::string_view group(std::string_view s, std::size_t& i) const { return readGroup(s, i, braces_); }

  std::string& out_;
  const braceMap& braces_;

 private:
  Out& self() { return static_cast<Out&>(*this); }

  // The command whose name starts at i (just after the backslash); returns
  // the position after it and its arguments.
  std::size_t command(std::string_view s, std::size_t i, int depth) {
    const std::size_t n = s.size();
    // A lone trailing backslash is written as it stands.
    if (i >= n) {
      self().literal("\\");
      return n;
    }
    if (!isLetter(s[i])) {
      std::size_t len = cpLen(s, i);
      std::string_view ch = s.substr(i, len);
      const std::string_view* sym = findSymbol(ch);
      // "\," maps to its symbol text, while "\{" is not in the table and writes "{" itself.
      self().literal(sym != nullptr ? *sym : ch);
      return i + len;
    }
    std::string_view name = commandName(s, i);
    i += name.size();
    // Commands with arguments are tried first; then an operator name is checked before symbols.
    if (self().arguments(name, s, i, depth)) return i;
    if (isOperator(name)) {
      self().op(name);
    } else if (const std::string_view* sym = findSymbol(name)) {
      self().literal(*sym);
    } else {
      self().unknown(name);
    }
    return i;
  }
};

// Writes HTML into out_, escaping all formula text it copies.
class htmlMath : public mathWalker<htmlMath> {
 public:
  htmlMath(std::string& out, const braceMap& braces) : mathWalker(out, braces) {}

 private:
  friend class mathWalker<htmlMath>;

  void literal(std::string_view t) { escapeHTML(out_, t); }
  void cell() { out_ += "\u2003"; }

  // Letters are variables, set in italics.
  void text(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size()) {
      std::size_t j = i;
      if (isLetter(t[i])) {
        while (j < t.size() && isLetter(t[j])) ++j;
        out_ += "<i>";
        out_.append(t.substr(i, j - i));
        out_ += "</i>";
      } else {
        while (j < t.size() && !isLetter(t[j])) ++j;
        escapeHTML(out_, t.substr(i, j - i));
      }
      i = j;
    }
  }

  void script(char mark, std::string_view g, int depth) {
    out_ += mark == '^' ? "<sup>" : "<sub>";
    walk(g, depth + 1);
    out_ += mark == '^' ? "</sup>" : "</sub>";
  }

  void op(std::string_view name) {
    out_ += "<span class=\"mathop\">";
    // name comes from commandName and holds only ASCII letters, so it needs no escaping.
    out_ += name;
    out_ += "</span>";
  }

  void unknown(std::string_view name) {
    out_ += "<span class=\"unknown-cmd\">\\";
    escapeHTML(out_, name);
    out_ += "</span>";
  }

  void wrapped(std::string_view open, std::string_view g, std::string_view close, int depth) {
    out_ += open;
    walk(g, depth + 1);
    out_ += close;
  }

  // The commands with arguments, read from i on; false for any other name.
  bool arguments(std::string_view name, std::string_view s, std::size_t& i, int depth) {
    const std::size_t n = s.size();
    if (name == "frac" || name == "dfrac" || name == "tfrac" || name == "binom") {
      // Both arguments are always read; a missing one comes back empty and gives an empty span.
      std::string_view num = group(s, i);
      std::string_view den = group(s, i);
      out_ += name == "binom" ? "<span class=\"binom\">" : "<span class=\"frac\">";
      wrapped("<span class=\"frac-num\">", num, "</span>", depth);
      wrapped("<span class=\"frac-den\">", den, "</span>", depth);
      out_ += "</span>";
    } else if (name == "sqrt") {
      std::size_t k = i;
      while (k < n && isSpace(s[k])) ++k;
      // The bracketed index is taken only when a ']' follows. Otherwise i is left alone, and the
      // body read next is the single character '['.
      if (k < n && s[k] == '[') {
        std::size_t close = findClose(s, k + 1);
        if (close != std::string_view::npos) {
          wrapped("<sup class=\"root-index\">", s.substr(k + 1, close - k - 1), "</sup>", depth);
          i = close + 1;
        }
      }
      std::string_view body = group(s, i);
      wrapped("<span class=\"sqrt\">&radic;<span class=\"sqrt-body\">", body, "</span></span>", depth);
    } else if (name == "vec" || name == "hat" || name == "tilde" || name == "dot") {
      // The accent goes into an attribute value; none of the four strings contains a quote.
      std::string_view accent = name == "vec" ? "\u2192" : name == "hat" ? "^" : name == "tilde" ? "~" : "\u00B7";
      out_ += "<span class=\"accented\" data-accent=\"";
      out_ += accent;
      out_ += "\">";
      walk(group(s, i), depth + 1);
      out_ += "</span>";
    } else if (name == "bar" || name == "overline") {
      wrapped("<span class=\"overline\">", group(s, i), "</span>", depth);
    } else if (name == "bm" || name == "mathbf" || name == "textbf" || name == "boldsymbol") {
      wrapped("<b>", group(s, i), "</b>", depth);
    } else if (name == "emph" || name == "mathit" || name == "textit") {
      wrapped("<i>", group(s, i), "</i>", depth);
    } else if (name == "text" || name == "mbox" || name == "textrm" || name == "mathrm" || name == "mathsf" ||
               name == "operatorname") {
      // The argument is escaped verbatim and not walked, so commands inside it show as typed.
      escapeHTML(out_, group(s, i));
    } else if (name == "verb" || name == "mathtt" || name == "texttt") {
      out_ += "<code>";
      escapeHTML(out_, group(s, i));
      out_ += "</code>";
    } else if (name == "mathbb" || name == "mathcal" || name == "mathscr" || name == "mathfrak") {
      std::string_view raw = group(s, i);
      std::string key;
      // "\mathbb{R}" looks up the key "mathbb{R}". Other letters, and the other fonts, fall back
      // to a span whose class is the command name.
      key.append(name).append("{").append(raw).append("}");
      if (const std::string_view* sym = findSymbol(key)) {
        out_ += *sym;
      } else {
        out_ += "<span class=\"";
        out_ += name;
        out_ += "\">";
        escapeHTML(out_, raw);
        out_ += "</span>";
      }
    } else if (name == "begin" || name == "end") {
      // The environment name is read and discarded; only start and end markers are written.
      group(s, i);
      out_ += name == "begin" ? "<span class=\"env-start\"></span>" : "<span class=\"env-end\"></span>";
    } else {
      return false;
    }
    return true;
  }

  // The first ']' in s from pos. A failed search is remembered, so a run of
  // unclosed "\sqrt[" is not searched to the end again and again.
  std::size_t findClose(std::string_view s, std::size_t pos) {
    const char* from = s.data() + pos;
    const char* end = s.data() + s.size();
    // An earlier search found no ']' in the range [noCloseFrom_, noCloseEnd_), so a range inside
    // it cannot hold one either.
    if (from >= noCloseFrom_ && end <= noCloseEnd_) return std::string_view::npos;
    std::size_t at = s.find(']', pos);
    if (at == std::string_view::npos) {
      noCloseFrom_ = from;
      noCloseEnd_ = end;
    }
    return at;
  }

  const char* noCloseFrom_ = nullptr;
  const char* noCloseEnd_ = nullptr;
};

// Writes plain Unicode text without escaping; MathToText later tidies the spacing.
class textMath : public mathWalker<textMath> {
 public:
  textMath(std::string& out, const braceMap& braces) : mathWalker(out, braces) {}

 private:
  friend class mathWalker<textMath>;

  void literal(std::string_view t) { out_ += t; }
  void text(std::string_view t) { out_ += t; }
  void cell() { out_ += "  "; }

  void script(char mark, std::string_view g, int depth) {
    auto map = mark == '^' ? superscript : subscript;
    // An empty group passes all_of, so "x^{}" writes nothing for the script.
    bool all = std::all_of(g.begin(), g.end(), [&](char ch) { return !map(ch).empty(); });
    if (all) {
      for (char ch : g) out_ += map(ch);
      return;
    }
    out_ += mark;
    // "x^{ab}" becomes "x^(ab)", while a single character such as "x^y" gets no parentheses.
    if (g.size() >= 2) {
      out_ += '(';
      walk(g, depth + 1);
      out_ += ')';
    } else {
      walk(g, depth + 1);
    }
  }

  void op(std::string_view name) {
    out_ += name;
    out_ += ' ';
  }

  void unknown(std::string_view name) {
    out_ += '\\';
    out_ += name;
  }

  // A fraction part is rendered into its own string first, so wrapIfCompound can inspect it before
  // it is written.
  std::string sub(std::string_view g, int depth) {
    std::string part;
    textMath(part, braces_).walk(g, depth + 1);
    return part;
  }

  // Parentheses around a part that would read ambiguously next to `/`.
  void wrapIfCompound(const std::string& part) {
    // "a+b" is wrapped as "(a+b)", while "ab" and a one-byte part are left bare.
    bool compound = part.size() >= 2 && part.find_first_of(" +-*/") != std::string::npos;
    if (compound) out_ += '(';
    out_ += part;
    if (compound) out_ += ')';
  }

  // The commands with arguments, read from i on; false for any other name.
  bool arguments(std::string_view name, std::string_view s, std::size_t& i, int depth) {
    if (name == "frac" || name == "dfrac" || name == "tfrac") {
      // "\frac{a+b}{2}" becomes "(a+b)/2".
      std::string num = sub(group(s, i), depth);
      std::string den = sub(group(s, i), depth);
      wrapIfCompound(num);
      out_ += '/';
      wrapIfCompound(den);
    } else if (name == "sqrt") {
      out_ += "\u221A";
      // Only the body is read here, and it is wrapped when compound.
      wrapIfCompound(sub(group(s, i), depth));
    } else if (name == "binom") {
      std::string top = sub(group(s, i), depth);
      std::string bottom = sub(group(s, i), depth);
      out_ += "C(";
      out_ += top;
      out_ += ',';
      out_ += bottom;
      out_ += ')';
    } else if (name == "text" || name == "mbox" || name == "textrm" || name == "textbf" || name == "textit" ||
               name == "texttt" || name == "mathrm" || name == "mathbf" || name == "mathit" ||
               name == "mathtt" || name == "operatorname") {
      // The argument is copied raw, commands and braces included.
      out_ += group(s, i);
    } else if (name == "begin" || name == "end") {
      group(s, i);
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

void renderMath(std::string& out, std::string_view tex) {
  // The map covers the whole formula, so every view the walker passes to closeOf lies inside tex.
  braceMap braces(tex);
  htmlMath(out, braces).walk(tex, 0);
}

std::string MathToText(std::string_view tex) {
  std::string raw;
  braceMap braces(tex);
  textMath(raw, braces).walk(tex, 0);
  std::string out;
  out.reserve(raw.size());
  bool space = false;
  // Leading and trailing whitespace is dropped, and each inner run becomes one space: " a  b "
  // gives "a b". This also tidies the spaces written by op and cell.
  for (char c : raw) {
    if (isSpace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

}  // namespace kiv::markdown
