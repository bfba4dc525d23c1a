/*
 * Builds a one-time table of highlighting definitions from inline per-language specs and resolves
 * language tags to them. specs() holds one row per language, with its word lists written as
 * space-separated literals. languages() turns each row into a heap-owned langDef, splits the
 * lists, merges them into one word-to-class map with a fixed precedence, and loads the alias
 * names. lookupLang trims, cuts and lowercases a tag, applies at most one alias step, and returns
 * a definition, nullptr for plain text, or the generic definition. LanguageOfAlias resolves
 * aliases only, and Classify answers word queries against one definition. All of this lives in
 * function-local statics built on first use, so returned pointers and views stay valid for the
 * whole run.
 */
#include "markdown/langs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>

#include "markdown/codehl.h"

namespace kiv::markdown {

namespace {

// Word lists are written as one space-separated literal each; the views
// point into the literals, which live for the whole run.
std::vector<std::string_view> words(std::string_view list) {
  // Splits on the space character only, so leading, trailing and repeated spaces give no empty
  // entries: "a  b " yields {"a", "b"} and an empty list yields an empty vector. A tab or newline
  // would stay inside a word.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    std::size_t j = i;
    while (j < list.size() && list[j] != ' ') ++j;
    // After the skip loop, j can equal i only when i has reached the end of the list, so this test
    // drops just the empty tail left by trailing spaces.
    if (j > i) out.push_back(list.substr(i, j - i));
    i = j;
  }
  return out;
}

// Shared rules reused by many rows below. Code-style languages that list no strings of their own
// also get both as their default. Each uses a backslash as its third field and false as its
// fourth.
constexpr stringRule dq{"\"", "\"", '\\', false, {}};
constexpr stringRule sq{"'", "'", '\\', false, {}};

// One row of the specification, written with designated initializers so a row names only what
// differs from the defaults: code style, case-sensitive, no comments, no string rules and empty
// word lists. The kw, ty, bi and cn views are space-separated lists that words() splits later, and
// the split views point into these same literals.
struct langEntry {
  std::string_view name{};
  scanStyle style = styleCode;
  std::vector<std::string_view> lineComments{};
  std::string_view blockOpen{}, blockClose{};
  std::vector<stringRule> strings{};
  std::string_view identStart{};
  // When false, Classify lowercases the queried word before lookup, so every list of such a row
  // must be written in lower case or its words can never match.
  bool caseSensitive = true;
  std::string_view kw{}, ty{}, bi{}, cn{};
};

// Built once on first call and never changed afterwards. The map keys in languages() are views of
// these name literals. Rows with a style other than styleCode, such as json, html, css and diff,
// carry only a name and a style. Within each strings list, longer openers such as triple quotes,
// @" or $" are listed ahead of the plain quote they begin with. The "_generic" row must stay
// present, because languages() looks it up by name.
const std::vector<langEntry>& specs() {
  static const std::vector<langEntry> all = {
      {.name = "_generic",
       .lineComments = {"//", "#"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .kw = "if else for while return function class import export from const let var def end do then "
             "break continue switch case default try catch finally throw new delete typeof instanceof "
             "public private protected static void null true false"},
      {.name = "go",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .strings = {{"`", "`", 0, true, {}}, dq, sq},
       .kw = "break case chan const continue default defer else fallthrough for func go goto if import "
             "interface map package range return select struct switch type var",
       .ty = "bool byte complex64 complex128 error float32 float64 int int8 int16 int32 int64 rune string "
             "uint uint8 uint16 uint32 uint64 uintptr any comparable",
       .bi = "append cap clear close complex copy delete imag len make max min new panic print println real recover",
       .cn = "true false nil iota"},
      {.name = "javascript",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .strings = {{"`", "`", '\\', true, {}}, dq, sq},
       .kw = "break case catch class const continue debugger default delete do else export extends finally "
             "for function if import in instanceof let new return super switch this throw try typeof var "
             "void while with yield async await of static get set",
       .ty = "Array Object String Number Boolean Symbol BigInt Function Promise Map Set WeakMap WeakSet Date "
             "RegExp Error TypeError RangeError SyntaxError ArrayBuffer DataView Int32Array Uint8Array",
       .bi = "console window document globalThis JSON Math Reflect Proxy Intl parseInt parseFloat isNaN "
             "isFinite setTimeout setInterval clearTimeout clearInterval require",
       .cn = "true false null undefined NaN Infinity"},
      {.name = "typescript",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .strings = {{"`", "`", '\\', true, {}}, dq, sq},
       .kw = "break case catch class const continue debugger default delete do else export extends finally "
             "for function if import in instanceof let new return super switch this throw try typeof var "
             "void while with yield async await of static get set type interface enum implements namespace "
             "module declare abstract readonly private protected public as is keyof",
       .ty = "string number boolean any unknown never void object symbol bigint Array Record Partial Required "
             "Readonly Pick Omit Promise Map Set Exclude Extract ReturnType NonNullable Date Error",
       .bi = "console window document JSON Math parseInt parseFloat setTimeout setInterval require",
       .cn = "true false null undefined NaN Infinity"},
      {.name = "python",
       .lineComments = {"#"},
       .strings = {{"\"\"\"", "\"\"\"", '\\', true, {}}, {"'''", "'''", '\\', true, {}}, dq, sq},
       .kw = "and as assert async await break class continue def del elif else except finally for from global "
             "if import in is lambda match nonlocal not or pass raise return try while with yield case",
       .ty = "bool bytes complex dict float frozenset int list object set str tuple type bytearray memoryview range",
       .bi = "abs all any bin callable chr classmethod compile dir divmod enumerate eval exec filter format "
             "getattr hasattr hash help hex id input isinstance issubclass iter len map max min next open ord "
             "pow print property repr reversed round setattr slice sorted staticmethod sum super vars zip self cls",
       .cn = "True False None NotImplemented Ellipsis __name__ __main__"},
      {.name = "rust",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .kw = "as async await break const continue crate dyn else enum extern fn for if impl in let loop match "
             "mod move mut pub ref return self Self static struct super trait type unsafe use where while "
             "macro_rules union ",
       .ty = "i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char str String Vec Option "
             "Result Box Rc Arc HashMap HashSet BTreeMap BTreeSet RefCell Cell VecDeque",
       .bi = "println print eprintln eprint format vec panic assert assert_eq assert_ne todo unimplemented "
             "unreachable write",
       .cn = "true false None Some Ok Err"},
      {.name = "c",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .kw = "auto break case const continue default do else enum extern for goto if inline register restrict "
             "return sizeof static struct switch typedef union volatile while _Alignas _Alignof _Atomic "
             "_Generic _Noreturn _Static_assert",
       .ty = "char short int long float double void signed unsigned size_t ssize_t ptrdiff_t int8_t int16_t "
             "int32_t int64_t uint8_t uint16_t uint32_t uint64_t intptr_t uintptr_t FILE bool wchar_t",
       .bi = "printf fprintf sprintf snprintf scanf malloc calloc realloc free memcpy memset memmove memcmp "
             "strlen strcmp strncmp strcpy strncpy fopen fclose exit abort",
       .cn = "NULL true false EOF"},
      {.name = "cpp",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .kw = "alignas alignof and and_eq auto bitand bitor break case catch class concept const "
             "consteval constexpr constinit const_cast continue co_await co_return co_yield decltype default "
             "delete do dynamic_cast else enum explicit export extern for friend goto if inline mutable "
             "namespace new noexcept not operator or private protected public register "
             "reinterpret_cast requires return sizeof static static_assert static_cast struct switch template "
             "this thread_local throw try typedef typeid typename union using virtual volatile while xor xor_eq "
             " ",
       .ty = "bool char char8_t char16_t char32_t wchar_t short int long float double void signed unsigned "
             "size_t int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t string string_view "
             "vector map unordered_map set unique_ptr shared_ptr",
       .bi = "std cout cin cerr endl printf malloc free move forward make_unique make_shared swap",
       .cn = "nullptr true false NULL"},
      {.name = "csharp",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .strings = {{"@\"", "\"", 0, true, {}}, {"$\"", "\"", '\\', false, {}}, dq, sq},
       .kw = "abstract as base break case catch checked class const continue default delegate do else enum "
             "event explicit extern finally fixed for foreach goto if implicit in interface internal is lock "
             "namespace new operator out override params private protected public readonly ref return sealed "
             "sizeof stackalloc static struct switch this throw try typeof unchecked unsafe using virtual "
             "volatile while async await var yield get set record init where partial when",
       .ty = "bool byte sbyte char decimal double float int uint long ulong short ushort object string void "
             "dynamic nint nuint String Int32 List Dictionary Task IEnumerable Action Func",
       .bi = "Console Math Convert nameof Environment GC Debug",
       .cn = "true false null value"},
      {.name = "java",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .kw = "abstract assert break case catch class const continue default do else enum extends final finally "
             "for goto if implements import instanceof interface native new package private protected public "
             "return static strictfp super switch synchronized this throw throws transient try volatile while "
             "var record yield sealed permits",
       .ty = "boolean byte char double float int long short void String Object Integer Long Double Float "
             "Boolean Character Byte Short List Map Set ArrayList",
       .bi = "System out println print Math Arrays Collections Objects Thread Optional",
       .cn = "true false null"},
      {.name = "kotlin",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .strings = {{"\"\"\"", "\"\"\"", 0, true, {}}, dq, sq},
       .kw = "as break class continue do else for fun if in interface is object package return super this "
             "throw try typealias typeof val var when while by catch constructor dynamic file "
             "finally get import init set where actual abstract annotation "
             "companion const crossinline data enum expect external final infix inline inner internal lateinit "
             "noinline open operator out override private protected public reified sealed suspend vararg",
       .ty = "Any Unit Nothing Int Long Short Byte Float Double Boolean Char String Array List MutableList Map "
             "MutableMap Set MutableSet Pair Triple Sequence",
       .cn = "true false null it"},
      {.name = "swift",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .kw = "associatedtype class deinit enum extension fileprivate func import init inout internal let open "
             "operator private precedencegroup protocol public rethrows static struct subscript typealias var "
             "break case catch continue default defer do else fallthrough for guard if in repeat return throw "
             "switch where while as async await is super self Self throws try dynamic final lazy "
             "mutating override required some weak",
       .ty = "Int Int8 Int16 Int32 Int64 UInt UInt8 UInt16 UInt32 UInt64 Float Double Bool String Character "
             "Array Dictionary Set Optional Any AnyObject Void Never",
       .cn = "true false nil"},
      {.name = "ruby",
       .lineComments = {"#"},
       .kw = "BEGIN END alias and begin break case class def defined do else elsif end ensure for if in module "
             "next not or redo rescue retry return self super then undef unless until when while yield "
             "require require_relative include extend private protected "
             "public ",
       .ty = "Integer Float String Symbol Array Hash Range Proc Object Class Module Struct Time IO File Comparable",
       .cn = "true false nil __FILE__ __LINE__"},
      {.name = "php",
       .lineComments = {"//", "#"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .identStart = "$",
       .caseSensitive = false,
       .kw = "abstract and as break callable case catch class clone const continue declare default do echo else "
             "elseif empty endfor endforeach endif endswitch endwhile enum eval exit extends final "
             "finally fn for foreach function global goto if implements include include_once instanceof "
             "insteadof interface isset list match namespace new or print private protected public readonly "
             "require require_once return static switch throw trait try unset use var while xor yield",
       .ty = "array bool boolean callable float int integer iterable mixed never object string void self",
       .cn = "true false null"},
      {.name = "shell",
       .lineComments = {"#"},
       .strings = {{"\"", "\"", '\\', true, {}}, {"'", "'", 0, true, {}}},
       .identStart = "$",
       .kw = "if then else elif fi case esac for select while until do done in function time return "
             "exit break continue local export readonly declare typeset unset shift source alias unalias set "
             "trap eval",
       .bi = "echo printf read cd pwd ls cp mv rm mkdir rmdir touch cat grep sed awk find xargs sort uniq head "
             "tail cut tr wc tee chmod chown ln test kill sleep wait exec command type which curl wget tar gzip "
             "git make sudo ssh scp diff date env basename dirname realpath mktemp printenv nohup getopts jobs bg fg",
       .cn = "true false"},
      {.name = "powershell",
       .lineComments = {"#"},
       .blockOpen = "<#",
       .blockClose = "#>",
       .strings = {{"@\"", "\"@", 0, true, {}},
                   {"@'", "'@", 0, true, {}},
                   {"\"", "\"", '`', true, {}},
                   {"'", "'", 0, true, {}}},
       .identStart = "$",
       .caseSensitive = false,
       .kw = "begin break catch class continue data define do dynamicparam else elseif end enum exit filter "
             "finally for foreach from function hidden if in param process return static switch throw trap try "
             "until using while workflow inlinescript",
       .bi = "write-host write-output write-error get-item get-childitem set-location get-location get-content "
             "set-content add-content out-file new-item remove-item copy-item move-item test-path "
             "invoke-webrequest invoke-restmethod start-process get-process stop-process select-object "
             "where-object foreach-object sort-object measure-object format-table import-module get-command "
             "get-help",
       .cn = "$true $false $null $_ $psitem $args"},
      {.name = "sql",
       .lineComments = {"--", "#"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .strings = {{"'", "'", '\\', true, {}}, dq, {"`", "`", 0, false, {}}},
       .caseSensitive = false,
       .kw = "select from where and or not insert into values update set delete create alter drop table view "
             "index trigger procedure function database schema if exists primary key foreign references unique "
             "check default constraint join inner left right full outer cross natural on using group by order "
             "having limit offset union all distinct as asc desc case when then else end begin commit rollback "
             "transaction grant revoke with recursive returning is in between like ilike escape cascade "
             "restrict replace truncate explain analyze vacuum pragma temporary temp declare fetch cursor over lateral "
             "partition window rows range",
       .ty = "int integer smallint bigint tinyint decimal numeric real float double precision char varchar text "
             "nchar nvarchar blob boolean bool date time timestamp datetime interval uuid json jsonb "
             "",
       .bi = "count sum avg min max coalesce nullif cast convert substring trim upper lower length concat now "
             "round abs floor ceil ifnull",
       .cn = "null true false"},
      {.name = "json", .style = styleData},
      {.name = "yaml", .style = styleData},
      {.name = "toml", .style = styleData},
      {.name = "ini", .style = styleData},
      {.name = "properties", .style = styleData},
      {.name = "env", .style = styleData},
      {.name = "dotenv", .style = styleData},
      {.name = "html", .style = styleMarkup},
      {.name = "xml", .style = styleMarkup},
      {.name = "css", .style = styleCSS},
      {.name = "diff", .style = styleDiff},
      {.name = "lua",
       .lineComments = {"--"},
       .blockOpen = "--[[",
       .blockClose = "]]",
       .kw = "and break do else elseif end for function goto if in local not or repeat return then until while",
       .bi = "print pairs ipairs type tostring tonumber require pcall xpcall error assert select next rawget "
             "rawset rawequal rawlen setmetatable getmetatable unpack load loadfile dofile collectgarbage "
             "string table math io os coroutine utf8 ",
       .cn = "true false nil"},
      {.name = "dockerfile",
       .lineComments = {"#"},
       .caseSensitive = false,
       .kw = "from run cmd label maintainer expose env add copy entrypoint volume user workdir arg onbuild "
             "stopsignal healthcheck shell as"},
      {.name = "make",
       .lineComments = {"#"},
       .identStart = "$",
       .kw = "include private sinclude override export unexport define endef undefine ifdef ifndef ifeq ifneq "
             "else endif vpath",
       .bi = "subst patsubst strip findstring filter filter-out sort word wordlist words firstword lastword dir "
             "notdir suffix basename addsuffix addprefix join wildcard realpath abspath error warning info shell "
             "origin foreach if or and ",
      },
      {.name = "hcl",
       .lineComments = {"#", "//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .kw = "resource data variable output locals module provider terraform backend required_providers for in "
             "if else endif endfor dynamic content lifecycle",
       .cn = "true false null"},
      {.name = "protobuf",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .kw = "syntax package import option message enum service rpc returns stream oneof map repeated optional "
             "required reserved extensions extend to public",
       .ty = "double float int32 int64 uint32 uint64 sint32 sint64 fixed32 fixed64 sfixed32 sfixed64 bool "
             "string bytes",
       .cn = "true false"},
      {.name = "markdown", .strings = {{"`", "`", 0, false, {}}}},
      {.name = "haskell",
       .lineComments = {"--"},
       .blockOpen = "{-",
       .blockClose = "-}",
       .kw = "case class data default deriving do else foreign if import in infix infixl infixr instance let "
             "module newtype of then type where qualified as hiding forall ",
       .ty = "Int Integer Float Double Char String Bool Maybe Either IO Ordering Word Rational Show Eq",
       .cn = "True False Nothing Just Left Right LT"},
      {.name = "elixir",
       .lineComments = {"#"},
       .strings = {{"\"\"\"", "\"\"\"", 0, true, {}}, dq, sq},
       .kw = "def defp defmodule defmacro defmacrop defstruct defprotocol defimpl defdelegate defexception "
             " do end fn if else unless cond case when with for receive try catch rescue after raise "
             "throw import require alias use quote unquote in and or not ",
       .cn = "true false nil"},
      {.name = "zig",
       .lineComments = {"//"},
       .kw = " align and anyframe anytype asm async await break callconv catch comptime const "
             "continue defer else enum errdefer error export extern fn for if inline noalias "
             "noinline nosuspend opaque or orelse packed pub resume return struct suspend switch test "
             "threadlocal try union unreachable var volatile while",
       .ty = "i8 u8 i16 u16 i32 u32 i64 u64 i128 u128 isize usize c_int c_uint c_long c_ulong c_char f16 f32 "
             "f64 bool void noreturn type anyerror comptime_int comptime_float",
       .cn = "true false null undefined"},
      {.name = "r",
       .lineComments = {"#"},
       .kw = "if else repeat while function for in next break return library require switch",
       .bi = "c list vector matrix dim factor length names print cat paste paste0 seq rep sum mean "
             "median sd var min max apply lapply sapply mapply nrow ncol head tail str summary",
       .cn = "TRUE FALSE NULL NA NaN Inf T F"},
      {.name = "dart",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .kw = "abstract as assert async await base break case catch class const continue default "
             " do dynamic else enum export extends extension external factory final finally for "
             "function get if implements import in interface is late library mixin new on operator part "
             "required rethrow return sealed set show static super switch sync this throw try typedef var "
             "void when while with yield",
       .ty = "int double num String bool List Map Set Object Future Stream Iterable Function Symbol Never Record",
       .cn = "true false null"},
      {.name = "scala",
       .lineComments = {"//"},
       .blockOpen = "/*",
       .blockClose = "*/",
       .kw = "abstract case catch class def do else enum export extends final finally for forSome given if "
             "implicit import lazy match new object override package private protected return sealed super "
             "then this throw trait try type using val var while with yield",
       .ty = "Int Long Short Byte Float Double Boolean Char String Unit Any AnyRef AnyVal Nothing Null Option "
             "List Seq Map Set Vector Array Either",
       .cn = "true false null None Some Nil"},
      {.name = "perl",
       .lineComments = {"#"},
       .identStart = "$@%",
       .kw = "my our local sub package use no require if elsif else unless while until for foreach do last next "
             "redo return and or not xor eq ne lt gt le ge BEGIN END",
       .bi = "print printf say open close chomp chop chr ord lc uc length substr index split join push pop shift "
             "unshift splice reverse sort keys values each exists delete defined die warn eval ref bless map "
             "grep"},
      {.name = "vim",
       .lineComments = {"\""},
       .strings = {{"'", "'", 0, false, {}}},
       .kw = "if else elseif endif for endfor while endwhile function endfunction return let unlet set setlocal "
             "call execute echo autocmd augroup command map nnoremap inoremap vnoremap noremap syntax highlight "
             "try catch finally endtry source"},
  };
  return all;
}

// Maps an alternate tag to a language name. The target may name a row of specs(), or "text", which
// lookupLang treats as no language. A target with no row of its own ends at the generic definition
// in lookupLang, as the fsharp target of "fs" and "f#" does.
struct alias {
  std::string_view from, to;
};

// The declared size must equal the entry count: extra initializers fail to compile. Keys must be
// lower case, because both lookup functions lowercase their input before searching, so an alias
// key with capitals could never match. The empty key sends an empty tag to "text".
constexpr std::array<alias, 59> aliases = {{
    {"golang", "go"},       {"js", "javascript"},     {"mjs", "javascript"},  {"cjs", "javascript"},
    {"jsx", "javascript"},  {"node", "javascript"},   {"ts", "typescript"},   {"tsx", "typescript"},
    {"py", "python"},       {"python3", "python"},    {"rs", "rust"},         {"c++", "cpp"},
    {"cxx", "cpp"},         {"cc", "cpp"},            {"h", "c"},             {"hpp", "cpp"},
    {"cs", "csharp"},       {"c#", "csharp"},         {"fs", "fsharp"},       {"f#", "fsharp"},
    {"kt", "kotlin"},       {"rb", "ruby"},           {"sh", "shell"},        {"bash", "shell"},
    {"zsh", "shell"},       {"fish", "shell"},        {"console", "shell"},   {"shell-session", "shell"},
    {"ps1", "powershell"},  {"pwsh", "powershell"},   {"yml", "yaml"},        {"htm", "html"},
    {"svg", "xml"},         {"vue", "html"},          {"scss", "css"},        {"sass", "css"},
    {"less", "css"},        {"md", "markdown"},       {"mdx", "markdown"},    {"docker", "dockerfile"},
    {"makefile", "make"},   {"mk", "make"},           {"patch", "diff"},      {"plaintext", "text"},
    {"txt", "text"},        {"", "text"},             {"jsonc", "json"},      {"json5", "json"},
    {"conf", "ini"},        {"cfg", "ini"},           {"psql", "sql"},        {"mysql", "sql"},
    {"sqlite", "sql"},      {"objc", "c"},            {"m", "c"},             {"golang-template", "go"},
    {"tf", "hcl"},          {"terraform", "hcl"},     {"proto", "protobuf"},
}};

// Owns every langDef through a unique_ptr, so the pointers lookupLang hands out keep their address
// even if the map rehashes. All keys are views of static literals. generic points at the
// "_generic" definition inside langs.
struct table {
  std::unordered_map<std::string_view, std::unique_ptr<langDef>> langs;
  std::unordered_map<std::string_view, std::string_view> aliasOf;
  const langDef* generic = nullptr;
};

// emplace inserts only when the word is absent, so the calling order sets precedence. TypeScript
// lists "void" both as a keyword and as a type, and it classifies as wordKw. longestWord grows to
// the longest word of any list, which lets Classify reject longer input without hashing.
void addWords(langDef& d, const std::vector<std::string_view>& list, wordClass c) {
  for (std::string_view w : list) {
    d.words.emplace(w, c);  // an earlier (stronger) class is kept
    d.longestWord = std::max(d.longestWord, w.size());
  }
}

const table& languages() {
  // A function-local static is built once, and safely under concurrent
  // first calls.
  static const table t = [] {
    // The table is built in a local and returned by value from the lambda, which initializes the
    // static exactly once.
    table t;
    for (const langEntry& s : specs()) {
      // Each row gets a fresh langDef filled field by field. The four split lists are kept on the
      // definition as well as being merged into words below.
      auto d = std::make_unique<langDef>();
      d->keywords = words(s.kw);
      d->types = words(s.ty);
      d->builtins = words(s.bi);
      d->consts = words(s.cn);
      d->lineComments = s.lineComments;
      d->blockOpen = s.blockOpen;
      d->blockClose = s.blockClose;
      d->strings = s.strings;
      d->identStart = s.identStart;
      d->caseSensitive = s.caseSensitive;
      d->style = s.style;
      // Only code-style definitions receive the default quote rules. Data, markup, CSS and diff
      // styles keep an empty list, and markdown keeps just its own backtick rule, since its list
      // is not empty.
      if (d->style == styleCode && d->strings.empty()) d->strings = {dq, sq};
      // Lookup order decides a word listed twice: keyword, type, constant,
      // built-in. Case-insensitive languages keep their lists in lower case.
      addWords(*d, d->keywords, wordKw);
      addWords(*d, d->types, wordTyp);
      addWords(*d, d->consts, wordCn);
      addWords(*d, d->builtins, wordBi);
      // emplace keeps the first row for a repeated name, so a later row with the same name would
      // be built and then discarded.
      t.langs.emplace(s.name, std::move(d));
    }
    // A repeated alias key would keep its first target for the same reason.
    for (const alias& a : aliases) t.aliasOf.emplace(a.from, a.to);
    // at() throws std::out_of_range if no "_generic" row exists, which would abort building the
    // table on its first use.
    t.generic = t.langs.at("_generic").get();
    return t;
  }();
  return t;
}

// Matches the same six characters that std::isspace accepts in the C locale, without depending on
// the current locale. lookupLang uses it to trim tags.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Returns the class of one word in this definition, or wordNone. The length test against
// longestWord comes first because it is cheap and rejects most identifiers outright. A
// case-sensitive language does a direct map lookup. Otherwise the word is lowercased into a stack
// buffer, which avoids a heap string. In php, for example, "TRUE" becomes "true" and finds wordCn.
wordClass langDef::Classify(std::string_view word) const {
  if (word.size() > longestWord) return wordNone;
  if (caseSensitive) {
    auto it = words.find(word);
    return it == words.end() ? wordNone : it->second;
  }
  char buf[64];
  // Keeps the lowercase copy inside buf. A word over 64 characters is reported as wordNone even if
  // it is within longestWord.
  if (word.size() > sizeof buf) return wordNone;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative
    // values, which it does not accept. In the C locale such bytes come back unchanged.
    buf[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  }
  auto it = words.find(std::string_view(buf, word.size()));
  return it == words.end() ? wordNone : it->second;
}

// Resolves a language tag to a definition in four steps: trim blanks at both ends, keep only the
// text before the first space, tab, '{', ',' or ':', lowercase it into a buffer, then apply one
// alias step and look up the name. For example, "  Py {.numberLines}" trims and cuts to "Py",
// lowercases to "py", and the alias leads to the python definition. Unknown names return the
// generic definition rather than nullptr.
const langDef* lookupLang(std::string_view lang) {
  const table& t = languages();
  std::size_t b = 0, e = lang.size();
  while (b < e && isBlank(lang[b])) ++b;
  while (e > b && isBlank(lang[e - 1])) --e;
  lang = lang.substr(b, e - b);
  // Cuts off attributes or titles that follow the name, so "js:title" and "python,linenos" become
  // "js" and "python".
  std::size_t cut = lang.find_first_of(" \t{,:");
  if (cut != std::string_view::npos) lang = lang.substr(0, cut);
  // A tag longer than the buffer goes straight to the generic definition before any copy is made.
  // A tag of exactly 64 characters still fits.
  if (lang.size() > 64) return t.generic;
  char buf[64];
  for (std::size_t i = 0; i < lang.size(); ++i) {
    buf[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lang[i])));
  }
  std::string_view name(buf, lang.size());
  // Aliases are checked before language names and resolved only one step: a target is looked up as
  // a language name, never again as an alias. An alias key equal to a language name would shadow
  // that language.
  if (auto a = t.aliasOf.find(name); a != t.aliasOf.end()) name = a->second;
  if (auto d = t.langs.find(name); d != t.langs.end()) return d->second.get();
  // "text" is reached from an empty or all-blank tag and from "txt" and "plaintext" through
  // aliases. "none" is matched only literally. Both give nullptr, which is distinct from the
  // generic fallback returned for every other unmatched name.
  if (name == "text" || name == "none") return nullptr;
  return t.generic;
}

// Resolves through the alias table alone. It returns the target for a known alias and an empty
// view for anything else, including a name that is itself a language, such as "python". Unlike
// lookupLang, it neither trims nor cuts, so "Js" gives "javascript" but " js" gives an empty view.
// The returned view points into the static alias literals.
std::string_view LanguageOfAlias(std::string_view name) {
  // No name of the table is longer than this.
  char buf[32];
  // An empty name returns before the lookup, so the empty-key alias is never reached through this
  // function. Names longer than the buffer return an empty view without being copied.
  if (name.empty() || name.size() > sizeof buf) return {};
  for (std::size_t i = 0; i < name.size(); ++i) {
    buf[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  const table& t = languages();
  auto a = t.aliasOf.find(std::string_view(buf, name.size()));
  return a == t.aliasOf.end() ? std::string_view() : a->second;
}

}  // namespace kiv::markdown
