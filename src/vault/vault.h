// The index of a folder of notes: every note read once, its links resolved
// to notes, and the backlinks, tags and unresolved links that follow. An
// index is a value: built whole, never changed afterwards, so readers on
// any thread need no lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "markdown/options.h"
#include "sys/result.h"

namespace kiv::vault {

// Bounds on the work a very large folder can cause.
inline constexpr int kMaxNotes = 20000;
inline constexpr int kMaxDepth = 24;
inline constexpr int64_t kMaxNoteSize = 4 << 20;

struct Link {
  std::string Target;   // the note named, without its section
  std::string Section;  // after "#" in a wiki link; empty for Markdown links
  bool Embed = false;   // "![[...]]" or an image
  bool Wiki = false;
  int Line = 0;  // the link node's source line
  int To = -1;   // the note it resolves to, -1 when none

  bool operator==(const Link&) const = default;
};

struct Note {
  std::string Path;  // as the walk found it; raw bytes, for reading
  std::string Rel;   // relative to the root, "/" separators
  std::string Base;  // file name without its extension
  std::string Title;  // always valid UTF-8 (U+FFFD for bad bytes of a name)
  std::vector<std::string> Tags;
  std::vector<Link> Links;  // in document order
  int64_t ModTime = 0;      // nanoseconds since the epoch, when read
  int64_t Size = 0;         // bytes, when read
  int Words = 0;

  bool operator==(const Note&) const = default;
};

struct Edge {
  int From = 0, To = 0;  // From < To
  bool Both = false;     // links run both ways

  bool operator==(const Edge&) const = default;
};

// Hashing that lets string_view keys find string entries without a copy.
struct StrHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StrMap = std::unordered_map<std::string, V, StrHash, std::equal_to<>>;

struct Index {
  std::string Root;  // absolute folder of the vault
  bool IsObsidian = false;
  std::vector<Note> Notes;  // ascending byte order of Path; position = note number
  std::vector<std::vector<int>> Backlinks;  // per note, ascending, never itself
  StrMap<int> Unresolved;                   // target as written -> links to nowhere
  StrMap<std::vector<int>> Tags;            // tag -> notes, ascending
  bool Truncated = false;                   // the note limit was hit
  std::chrono::nanoseconds Elapsed{0};

  // The note of a file path, through the root as given or as links resolve it.
  std::optional<int> Find(std::string_view path) const;
  // Notes linked from or linking to note, ascending, never note itself.
  std::vector<int> Neighbours(int note) const;
  // Notes at most depth links away from note (note included), ascending.
  std::vector<int> Within(int note, int depth) const;
  // Undirected edges among every note, or among sel only.
  std::vector<Edge> Edges() const;
  std::vector<Edge> Edges(std::span<const int> sel) const;
  // True once a note's file is gone or its time or size changed. Only file
  // attributes are looked at; new files are not noticed.
  bool Stale() const;

  // Lookups; internal to building and resolving.
  StrMap<int> byRel;                // normalised Rel, with and without extension
  StrMap<std::vector<int>> byBase;  // normalised Base -> notes, ascending
  // Per note, where it sits: its folder's hash and its depth, kept together
  // so choosing among notes of one name does not chase every note's path.
  struct place {
    size_t folder = 0;
    int depth = 0;
    bool operator==(const place&) const = default;
  };
  std::vector<place> places;
  std::string realRoot;             // Root with every symbolic link resolved
  markdown::Options options;        // the parse options the notes were read with
};

// True for a path or name with a note extension (".md", ".markdown", ...).
bool IsNote(std::string_view path);

// The vault folder of a document path or folder: the nearest folder above
// holding ".obsidian" (found), else the start folder (not found).
std::pair<std::string, bool> FindRoot(std::string_view path);

// Indexes the folder at path (the parent folder when path is a file). Fails
// only when that folder cannot be made absolute or looked up.
sys::Result<Index> Build(std::string_view path, const markdown::Options& opts);

// A new index of old's folder that equals a Build of it, reading again only
// the notes that appeared or whose time or size changed. The notes kept are
// moved out of old: pass a copy to keep using it.
sys::Result<Index> Rebuild(Index old, const markdown::Options& opts);

// The text with every byte that is not valid UTF-8 shown as U+FFFD.
std::string ValidUTF8(std::string_view s);

}  // namespace kiv::vault
