// Names and paths of notes, link resolution and the questions an index
// answers. Reading the folder is walk.cpp's.
#include <algorithm>
#include <array>
#include <cstdint>

#include <utf8proc.h>

#include "vault/internal.h"

namespace kiv::vault {
namespace {

// Lowercase and with the dot, from 3 bytes (".md") to 9 (".markdown"); IsNote's length check and
// its 9-byte buffer depend on those bounds.
constexpr std::array<std::string_view, 8> kNoteExts = {".md",  ".markdown", ".mdown", ".mkd",
                                                       ".mkdn", ".mdx",      ".qmd",   ".rmd"};

bool isSep(char c) { return c == '/' || c == '\\'; }

// Only A–Z change, so the bytes of a multi-byte UTF-8 sequence pass through untouched.
char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The extension of the last path component, dot included; empty when none.
std::string_view extOf(std::string_view path) {
  // A dot before the last separator belongs to a folder: "a.b/c" has no extension, while "a/b.md"
  // gives ".md".
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  size_t sep = path.find_last_of("/\\");
  if (sep != std::string_view::npos && sep > dot) return {};
  return path.substr(dot);
}

std::string_view trim(std::string_view s) {
  // The whitespace set is spelled out, so the result does not depend on the locale.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view folderOf(std::string_view rel) {
  // Only "/" counts, so this expects Rel-form paths: "a/b/c.md" gives "a/b", and "c.md" gives an
  // empty view.
  size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : rel.substr(0, slash);
}

}  // namespace

// Component by component: the platform layer resolves one chain at a time.
std::string resolvedPath(const std::string& path, int depth) {
  // A leading separator is kept as the start; each later component is joined on and its links
  // resolved before the next is added.
  std::string cur;
  size_t i = 0;
  if (!path.empty() && isSep(path[0])) {
    cur = path.substr(0, 1);
    i = 1;
  }
  // "<=" lets the text after the last separator be handled; empty components from doubled or
  // trailing separators are skipped by j > i.
  while (i <= path.size()) {
    size_t j = path.find_first_of("/\\", i);
    if (j == std::string::npos) j = path.size();
    if (j > i) {
      std::string next = sys::Join(cur, std::string_view(path).substr(i, j - i));
      auto r = sys::ResolveLinks(next);
      // A link's target may itself pass through links: resolve it again.
      if (r && *r != next && depth < 8) cur = resolvedPath(*r, depth + 1);
      else cur = r ? *r : next;
    }
    // When j is the end, i passes size() and the loop stops.
    i = j + 1;
  }
  return cur;
}

namespace {

// The note of abs when it lies below root.
std::optional<int> findUnder(const Index& ix, std::string_view root, std::string_view abs) {
  // The path must be strictly longer than root and start with it; the root folder itself is not a
  // note.
  if (root.empty() || abs.size() <= root.size() || abs.substr(0, root.size()) != root) return std::nullopt;
  std::string_view rest = abs.substr(root.size());
  // Without a trailing separator on root, one must follow it, so root "/vault" does not claim
  // "/vault2/x.md"; rest is non-empty here because abs is longer.
  if (!isSep(root.back())) {
    if (!isSep(rest.front())) return std::nullopt;
    rest.remove_prefix(1);
  }
  std::string rel(rest);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  // Exactly as on disk first: a vault may hold both Note.md and note.md.
  // Rare enough (a user's question) to look through the notes.
  for (size_t n = 0; n < ix.Notes.size(); ++n) {
    if (ix.Notes[n].Rel == rel) return static_cast<int>(n);
  }
  // Case-insensitive fallback; byRel also holds extension-less keys, so a path given without its
  // extension can match as well.
  if (auto it = ix.byRel.find(normalize(rel)); it != ix.byRel.end()) return it->second;
  return std::nullopt;
}

}  // namespace

bool IsNote(std::string_view path) {
  std::string_view ext = extOf(path);
  // Anything shorter or longer than every entry is rejected here, which also keeps the copy within
  // low.
  if (ext.size() < 3 || ext.size() > 9) return false;
  char low[9];
  // Lowercased so ".MD" and ".Markdown" match.
  for (size_t i = 0; i < ext.size(); ++i) low[i] = lowerASCII(ext[i]);
  std::string_view l(low, ext.size());
  return std::find(kNoteExts.begin(), kNoteExts.end(), l) != kNoteExts.end();
}

// "a/b.md" gives "a/b"; "a.b/c" comes back unchanged.
std::string_view stripExt(std::string_view path) { return path.substr(0, path.size() - extOf(path).size()); }

// Makes the lookup key: outer separators are dropped, "\" becomes "/", and letters are lowercased
// per code point, so "Dir\Note.MD" and "dir/note.md" share a key.
std::string normalize(std::string_view s) {
  while (!s.empty() && isSep(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSep(s.back())) s.remove_suffix(1);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += c == '\\' ? '/' : lowerASCII(static_cast<char>(c));
      ++i;
      continue;
    }
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) {  // not UTF-8: the byte stands for itself
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Four bytes hold any UTF-8 encoded code point.
    utf8proc_uint8_t buf[4];
    auto w = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(w));
    // The advance uses the input length n, which may differ from w, the length of the lowercase
    // form.
    i += static_cast<size_t>(n);
  }
  return out;
}

// Splits on "/" only. Empty and "." parts vanish, and ".." removes the part before it unless there
// is none or that part is "..": "a/./b/../c" gives "a/c", and "a/../../x" gives "../x".
std::string cleanRel(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// Valid sequences are copied unchanged; each bad byte becomes one replacement, written as the
// three-byte UTF-8 form of U+FFFD, and the scan moves on by one byte.
std::string ValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out += s[i++];
      continue;
    }
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, static_cast<size_t>(n)));
      i += static_cast<size_t>(n);
    }
  }
  return out;
}

// When the path cannot be made absolute it is used as given; a path that is not a directory is
// replaced by its folder before the search upward.
std::pair<std::string, bool> FindRoot(std::string_view path) {
  auto abs = sys::Abs(path);
  std::string dir = abs ? *abs : std::string(path);
  auto st = sys::Stat(dir);
  if (!st || st->Type != sys::FileType::Directory) dir = sys::Dir(dir);
  std::string cur = dir;
  // At most kMaxDepth levels; it stops early at the top, where Dir returns its own argument.
  for (int i = 0; i < kMaxDepth; ++i) {
    auto m = sys::Stat(sys::Join(cur, ".obsidian"));
    if (m && m->Type == sys::FileType::Directory) return {cur, true};
    std::string parent = sys::Dir(cur);
    if (parent == cur) break;
    cur = std::move(parent);
  }
  return {dir, false};
}

std::string unescapePercent(std::string_view s) {
  // With no "%" the text comes back as a copy without scanning.
  if (s.find('%') == std::string_view::npos) return std::string(s);
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Only complete escapes decode, so "%41" becomes "A" while "a%2" and "%zz" stay as written;
    // decoded bytes are not checked for UTF-8.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Keeps only links to local files: " notes/My%20Note.md#intro " gives "notes/My Note.md"; empty
// and "#section"-only destinations give nothing.
std::optional<std::string> localTarget(std::string_view dest) {
  dest = trim(dest);
  if (dest.empty() || dest.front() == '#') return std::nullopt;
  static constexpr std::string_view kRemote[] = {"http://", "https://",    "ftp://",  "mailto:",
                                                 "obsidian://", "data:", "file://", "javascript:"};
  for (std::string_view r : kRemote) {
    if (dest.size() < r.size()) continue;
    bool same = true;
    for (size_t i = 0; i < r.size() && same; ++i) same = lowerASCII(dest[i]) == r[i];
    if (same) return std::nullopt;
  }
  dest = dest.substr(0, dest.find('#'));
  // Trimmed again after decoding, because "%20" can decode to outer spaces.
  std::string t(trim(unescapePercent(dest)));
  if (t.empty()) return std::nullopt;
  return t;
}

// Tags are always rebuilt. When namesKnown is set, byRel, byBase and places are left as they stand
// and must already match Notes.
void buildLookups(Index& ix, bool namesKnown) {
  ix.Tags.clear();
  if (namesKnown) {
    for (int n = 0; n < static_cast<int>(ix.Notes.size()); ++n) {
      for (const std::string& t : ix.Notes[n].Tags) ix.Tags[t].push_back(n);
    }
    return;
  }
  ix.byRel.clear();
  ix.byBase.clear();
  // Two keys per note, with and without extension.
  ix.byRel.reserve(ix.Notes.size() * 2);
  ix.places.assign(ix.Notes.size(), {});
  for (int n = 0; n < static_cast<int>(ix.Notes.size()); ++n) {
    const Note& note = ix.Notes[n];
    std::string rel = normalize(note.Rel);
    // Notes go in ascending order, so a key shared by two notes ends up with the later note's
    // number.
    ix.byRel[std::string(stripExt(rel))] = n;
    ix.byRel[std::move(rel)] = n;
    // Pushed in ascending note order, so each list is sorted.
    ix.byBase[normalize(note.Base)].push_back(n);
    for (const std::string& t : note.Tags) ix.Tags[t].push_back(n);
    // The folder hash lets lookup rule out most candidates without touching their paths; lookup
    // compares the strings as well, so hash collisions do no harm.
    ix.places[n].folder = StrHash{}(folderOf(note.Rel));
    // The number of "/" in Rel; a note at the root has depth 0.
    ix.places[n].depth = static_cast<int>(std::count(note.Rel.begin(), note.Rel.end(), '/'));
  }
}

std::optional<int> lookup(const Index& ix, std::string_view target, std::string_view rel) {
  target = trim(target);
  if (target.empty()) return std::nullopt;
  // With a separator, the target is tried as a vault path, then relative to the linking note's
  // folder, each with and without its extension: from "a/b.md", "../c/d.md" joins to "a/../c/d.md"
  // and cleans to "c/d.md".
  if (target.find_first_of("/\\") != std::string_view::npos) {
    if (auto it = ix.byRel.find(normalize(target)); it != ix.byRel.end()) return it->second;
    std::string t(target);
    std::replace(t.begin(), t.end(), '\\', '/');
    std::string_view dir = folderOf(rel);
    std::string joined = cleanRel(dir.empty() ? t : std::string(dir) + "/" + t);
    std::string norm = normalize(joined);
    if (auto it = ix.byRel.find(norm); it != ix.byRel.end()) return it->second;
    if (auto it = ix.byRel.find(normalize(stripExt(joined))); it != ix.byRel.end()) return it->second;
    // Failing those, only the last component is tried as a name.
    target = target.substr(target.find_last_of("/\\") + 1);
  }
  // The name as written first, so [[v1.2 release]] finds "v1.2 release.md";
  // then without its extension, so [[note.md]] and [[file.old]] work.
  auto it = ix.byBase.find(normalize(target));
  if (it == ix.byBase.end()) it = ix.byBase.find(normalize(stripExt(target)));
  if (it == ix.byBase.end() || it->second.empty()) return std::nullopt;
  const std::vector<int>& cands = it->second;
  if (cands.size() == 1) return cands[0];
  // Among notes of one name, one in the linking note's folder wins.
  std::string_view here = folderOf(rel);
  const size_t hereKey = StrHash{}(here);
  for (int c : cands) {
    if (ix.places[c].folder == hereKey && folderOf(ix.Notes[c].Rel) == here) return c;
  }
  // Otherwise the shallowest wins; the strict "<" gives ties to the lowest note number. From
  // "y/x.md", candidates "n.md" and "z/n.md" give "n.md".
  int best = cands[0];
  for (int c : cands) {
    if (ix.places[c].depth < ix.places[best].depth) best = c;
  }
  return best;
}

void resolve(Index& ix, const std::vector<char>* keep) {
  const int count = static_cast<int>(ix.Notes.size());
  // The lookups are only read here, so every note's links resolve in parallel.
  onAllCores(ix.Notes.size(), [&](size_t n) {
    // Flagged notes keep the To values they already hold.
    if (keep != nullptr && (*keep)[n]) return;
    Note& note = ix.Notes[n];
    for (Link& l : note.Links) {
      auto to = lookup(ix, l.Target, note.Rel);
      // -1 marks a link to nowhere.
      l.To = to ? *to : -1;
    }
  });
  // Backlinks in two passes (count, then fill) over small arrays: reading the
  // end of each note's list per link would miss the cache on every link.
  ix.Unresolved.clear();
  // last[t] is the last source counted for target t, so a note that links one target several times
  // counts once; links[t] is then its exact backlink count.
  std::vector<int> last(ix.Notes.size(), -1), links(ix.Notes.size(), 0);
  for (int n = 0; n < count; ++n) {
    for (const Link& l : ix.Notes[n].Links) {
      if (l.To < 0) {
        // Unresolved counts every link by its target text, repeats included.
        ++ix.Unresolved[l.Target];
      } else if (l.To != n && last[l.To] != n) {
        last[l.To] = n;
        ++links[l.To];
      }
    }
  }
  ix.Backlinks.assign(ix.Notes.size(), {});
  for (int n = 0; n < count; ++n) ix.Backlinks[n].reserve(links[n]);
  // Reset so the second pass applies the same filter and fills exactly the reserved counts.
  std::fill(last.begin(), last.end(), -1);
  // Notes are visited in ascending order, so every list comes out sorted.
  for (int n = 0; n < count; ++n) {
    for (const Link& l : ix.Notes[n].Links) {
      if (l.To >= 0 && l.To != n && last[l.To] != n) {
        last[l.To] = n;
        ix.Backlinks[l.To].push_back(n);
      }
    }
  }
}

std::optional<int> Index::Find(std::string_view path) const {
  auto abs = sys::Abs(path);
  // When the path cannot be made absolute it is tried as given.
  std::string p = abs ? *abs : std::string(path);
  if (auto n = findUnder(*this, Root, p)) return n;
  // The vault named through a link, or the note reached through one.
  if (realRoot.empty()) return std::nullopt;
  // Only after the root as given fails: the resolved path is matched under the resolved root.
  return findUnder(*this, realRoot, resolvedPath(p));
}

std::vector<int> Index::Neighbours(int note) const {
  std::vector<int> out;
  // An out-of-range note yields an empty list.
  if (note < 0 || note >= static_cast<int>(Notes.size())) return out;
  for (const Link& l : Notes[note].Links) {
    if (l.To >= 0 && l.To != note) out.push_back(l.To);
  }
  for (int b : Backlinks[note]) {
    if (b != note) out.push_back(b);
  }
  // A note linked both ways appears once after the sort and unique.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Breadth-first by rounds: depth 0 or less yields only note. For the chain A–B–C, depth 1 from A
// gives {A, B}.
std::vector<int> Index::Within(int note, int depth) const {
  if (note < 0 || note >= static_cast<int>(Notes.size())) return {};
  std::vector<char> seen(Notes.size(), 0);
  seen[note] = 1;
  std::vector<int> out{note}, frontier{note}, next;
  for (int round = 0; round < depth && !frontier.empty(); ++round) {
    next.clear();
    for (int f : frontier) {
      for (int m : Neighbours(f)) {
        // seen keeps each note to one entry and stops cycles from growing the frontier.
        if (seen[m]) continue;
        seen[m] = 1;
        next.push_back(m);
        out.push_back(m);
      }
    }
    frontier.swap(next);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Edge> Index::Edges() const {
  std::vector<int> all(Notes.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  return Edges(all);
}

std::vector<Edge> Index::Edges(std::span<const int> sel) const {
  // Indices outside the notes are ignored.
  std::vector<char> in(Notes.size(), 0);
  for (int n : sel) {
    if (n >= 0 && n < static_cast<int>(Notes.size())) in[n] = 1;
  }
  // Directed pairs as one number each: from in the high half.
  std::vector<uint64_t> pairs;
  for (size_t a = 0; a < Notes.size(); ++a) {
    if (!in[a]) continue;
    for (const Link& l : Notes[a].Links) {
      if (l.To < 0 || l.To == static_cast<int>(a) || !in[l.To]) continue;
      // Sorting these numbers orders the pairs by source, then target.
      pairs.push_back(uint64_t(a) << 32 | uint32_t(l.To));
    }
  }
  std::sort(pairs.begin(), pairs.end());
  // Several links between the same two notes become one pair.
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  std::vector<Edge> out;
  for (uint64_t p : pairs) {
    int a = static_cast<int>(p >> 32), b = static_cast<int>(p & 0xffffffffu);
    bool reverse = std::binary_search(pairs.begin(), pairs.end(), uint64_t(b) << 32 | uint32_t(a));
    // For 1→3 and 3→1, pair (1,3) finds its reverse and is kept as {1, 3, Both}; pair (3,1) is
    // skipped. A lone 3→1 gives {1, 3, not Both}.
    if (reverse && b < a) continue;  // counted from the smaller end
    out.push_back({std::min(a, b), std::max(a, b), reverse});
  }
  // min and max can reorder a pair, so the edges are sorted again by From, then To.
  std::sort(out.begin(), out.end(), [](const Edge& x, const Edge& y) {
    return x.From != y.From ? x.From < y.From : x.To < y.To;
  });
  return out;
}

bool Index::Stale() const {
  // One status call per note, on every core; the first change ends it.
  std::atomic<bool> changed{false};
  onAllCores(Notes.size(), [&](size_t i) {
    // Once a change is seen, the remaining notes skip their status call.
    if (changed.load(std::memory_order_relaxed)) return;
    const Note& n = Notes[i];
    auto st = sys::Stat(n.Path);
    // A missing file counts as a change.
    if (!st || st->ModTimeNs != n.ModTime || st->Size != n.Size) changed = true;
  });
  return changed;
}

}  // namespace kiv::vault
