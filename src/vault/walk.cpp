// Reading a vault: the walk over its folders, each note read and parsed
// (on every core, into one slot per note so the result never depends on
// timing), and the full and the incremental build.
#include <algorithm>
#include <set>

#include "sys/text.h"
#include "vault/internal.h"

namespace kiv::vault {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kSkippedDirs[] = {"node_modules", "vendor", "__pycache__"};
constexpr std::string_view kBOM = "\xEF\xBB\xBF";

bool skippedName(std::string_view name) {
  if (name.empty() || name.front() == '.') return true;
  if (name.size() > 12) return false;
  std::string low(name);
  for (char& c : low) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return std::find(std::begin(kSkippedDirs), std::end(kSkippedDirs), low) != std::end(kSkippedDirs);
}


// Words split at ASCII white space only.
int fields(std::string_view s) { return static_cast<int>(sys::CountText(s, false).Words); }

sys::Result<Index> startIndex(std::string_view path) {
  auto abs = sys::Abs(path);
  if (!abs) return abs.error();
  auto st = sys::Stat(*abs);
  if (!st) return st.error();
  Index ix;
  ix.Root = st->Type == sys::FileType::Directory ? *abs : sys::Dir(*abs);
  auto ob = sys::Stat(sys::Join(ix.Root, ".obsidian"));
  ix.IsObsidian = ob && ob->Type == sys::FileType::Directory;
  return ix;
}

void finish(Index& ix, std::vector<std::optional<Note>>& slots, const std::vector<char>* keep,
            Clock::time_point start, bool namesKnown = false) {
  ix.Notes.reserve(slots.size());
  std::vector<char> kept;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    ix.Notes.push_back(std::move(*slots[i]));
    if (keep) kept.push_back((*keep)[i]);
  }
  buildLookups(ix, namesKnown);
  resolve(ix, keep ? &kept : nullptr);
  ix.Elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
}

}  // namespace

std::vector<found> collectNotePaths(const std::string& root, bool& truncated) {
  truncated = false;
  std::vector<found> out;
  struct frame {
    std::string dir;
    int depth;
    std::vector<std::string> names;
    // Each entry's status, looked up for the whole folder at once on every
    // core; nothing for skipped names and for ones that are gone.
    std::vector<std::optional<sys::FileStat>> stats;
    size_t next = 0;
  };
  auto open = [](std::string dir, int depth, std::vector<std::string> names) {
    frame f{std::move(dir), depth, std::move(names), {}};
    f.stats.resize(f.names.size());
    auto one = [&](size_t i) {
      if (skippedName(f.names[i])) return;
      if (auto st = sys::Stat(sys::Join(f.dir, f.names[i]))) f.stats[i] = *st;
    };
    if (f.names.size() >= 64) {
      onAllCores(f.names.size(), one);
    } else {
      for (size_t i = 0; i < f.names.size(); ++i) one(i);
    }
    return f;
  };
  auto rootSt = sys::Stat(root);
  if (!rootSt) return out;
  // A folder reached twice (a link loop, two links to one folder) is walked once.
  std::set<std::pair<uint64_t, uint64_t>> visited{{rootSt->Device, rootSt->Inode}};
  auto names = sys::ReadDir(root);
  if (!names) return out;
  std::vector<frame> stack;
  stack.push_back(open(root, 0, std::move(*names)));
  while (!stack.empty()) {
    frame& f = stack.back();
    if (f.next >= f.names.size()) {
      stack.pop_back();
      continue;
    }
    const size_t at = f.next++;
    const std::optional<sys::FileStat>& st = f.stats[at];
    if (!st) continue;
    const std::string& name = f.names[at];
    if (st->Type == sys::FileType::Directory) {
      if (f.depth + 1 > kMaxDepth || out.size() >= static_cast<size_t>(kMaxNotes)) continue;
      if (!visited.insert({st->Device, st->Inode}).second) continue;
      std::string path = sys::Join(f.dir, name);
      auto sub = sys::ReadDir(path);
      if (!sub) continue;
      int depth = f.depth + 1;  // f dies with the push below
      stack.push_back(open(std::move(path), depth, std::move(*sub)));
      continue;
    }
    // Only regular files: a FIFO or a device named like a note is never opened.
    if (st->Type != sys::FileType::Regular || !IsNote(name)) continue;
    if (out.size() >= static_cast<size_t>(kMaxNotes)) {
      truncated = true;
      f.next = f.names.size();
      continue;
    }
    out.push_back({sys::Join(f.dir, name), *st});
  }
  std::sort(out.begin(), out.end(), [](const found& a, const found& b) { return a.path < b.path; });
  return out;
}

namespace {

// Children go on the stack last first, so they come off in order.
void pushChildren(std::vector<const markdown::Node*>& stack, const markdown::Node* n) {
  size_t at = stack.size();
  stack.insert(stack.end(), n->Children().begin(), n->Children().end());
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
}

}  // namespace

std::optional<std::string> firstHeading(const markdown::Node* root) {
  std::vector<const markdown::Node*> stack{root};
  while (!stack.empty()) {
    const markdown::Node* n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    if (n->Kind == markdown::KindHeading && n->Level() == 1) {
      std::string t(sys::Trim(markdown::Text(n)));
      if (t.empty()) return std::nullopt;
      return t;
    }
    pushChildren(stack, n);
  }
  return std::nullopt;
}

std::optional<Note> readNote(const std::string& root, const found& f, const markdown::Options& opts) {
  if (f.st.Size > kMaxNoteSize) return std::nullopt;
  // One byte past the limit tells a file that grew too big since the walk.
  auto text = sys::ReadFile(f.path, kMaxNoteSize + 1);
  if (!text || static_cast<int64_t>(text->size()) > kMaxNoteSize) return std::nullopt;
  Note note;
  note.Path = f.path;
  std::string_view rel = f.path;
  if (rel.size() > root.size() && rel.substr(0, root.size()) == root) {
    rel.remove_prefix(root.size());
    while (!rel.empty() && (rel.front() == '/' || rel.front() == '\\')) rel.remove_prefix(1);
  } else {
    rel = sys::Base(f.path);
  }
  note.Rel = std::string(rel);
  std::replace(note.Rel.begin(), note.Rel.end(), '\\', '/');
  std::string_view name = note.Rel;
  name = name.substr(name.rfind('/') + 1);
  note.Base = std::string(stripExt(name));
  note.ModTime = f.st.ModTimeNs;
  note.Size = f.st.Size;

  std::string_view src = *text;
  if (src.substr(0, kBOM.size()) == kBOM) src.remove_prefix(kBOM.size());
  markdown::Document doc = markdown::ParseInPlace(src, opts);
  note.Tags = std::move(doc.Tags);

  if (doc.Meta) {
    if (auto it = doc.Meta->find("title"); it != doc.Meta->end()) note.Title = sys::Trim(it->second);
  }
  if (note.Title.empty()) {
    if (auto h = firstHeading(doc.Root)) note.Title = std::move(*h);
  }
  if (note.Title.empty()) note.Title = note.Base;
  note.Title = ValidUTF8(note.Title);

  // Iterative, in document order: nesting depth never reaches the stack.
  std::vector<const markdown::Node*> stack{doc.Root};
  while (!stack.empty()) {
    const markdown::Node* n = stack.back();
    stack.pop_back();
    switch (n->Kind) {
      case markdown::KindText:
        note.Words += fields(n->Literal());
        break;
      case markdown::KindTableCell:
      case markdown::KindEmphasis:
      case markdown::KindStrong:
      case markdown::KindStrikethrough:
      case markdown::KindHighlight:
        // Plain text content may be held by the node itself.
        if (n->HoldsText()) note.Words += fields(n->Literal());
        break;
      case markdown::KindLink:
      case markdown::KindImage:
        if (auto t = localTarget(n->Dest())) {
          note.Links.push_back({std::move(*t), {}, n->Kind == markdown::KindImage, false, n->SourceLine(), -1});
        }
        break;
      case markdown::KindWikiLink:
        if (!n->Target().empty()) {
          note.Links.push_back({std::string(n->Target()), std::string(n->Section()), n->Embed, true, n->SourceLine(), -1});
        }
        break;
      default:
        break;
    }
    pushChildren(stack, n);
  }
  return note;
}

sys::Result<Index> Build(std::string_view path, const markdown::Options& opts) {
  const auto start = Clock::now();
  auto ix = startIndex(path);
  if (!ix) return ix.error();
  Index& out = *ix;
  out.options = opts;
  auto files = collectNotePaths(out.Root, out.Truncated);
  std::vector<std::optional<Note>> slots(files.size());
  onAllCores(files.size(), [&](size_t i) { slots[i] = readNote(out.Root, files[i], opts); });
  out.realRoot = resolvedPath(out.Root);
  finish(out, slots, nullptr, start);
  return ix;
}

sys::Result<Index> Rebuild(Index old, const markdown::Options& opts) {
  const auto start = Clock::now();
  auto ix = startIndex(old.Root);
  if (!ix) return ix.error();
  Index& out = *ix;
  out.options = opts;
  auto files = collectNotePaths(out.Root, out.Truncated);
  const bool sameOptions = old.options == opts && old.Root == out.Root;
  // With the same notes under the same names, the lookups come out the same,
  // so the links of unchanged notes keep what they resolved to.
  bool sameNames = sameOptions && files.size() == old.Notes.size();
  for (size_t i = 0; sameNames && i < files.size(); ++i) sameNames = files[i].path == old.Notes[i].Path;

  std::vector<std::optional<Note>> slots(files.size());
  std::vector<char> keep(files.size(), 0);
  std::vector<size_t> toRead;
  std::unordered_map<std::string_view, int> oldByPath;
  if (sameOptions && !sameNames) {
    oldByPath.reserve(old.Notes.size());
    for (int n = 0; n < static_cast<int>(old.Notes.size()); ++n) oldByPath.emplace(old.Notes[n].Path, n);
  }
  // Match first, move after: the map views the old notes' paths.
  std::vector<int> match(files.size(), -1);
  for (size_t i = 0; i < files.size(); ++i) {
    int o = -1;
    if (sameNames) {
      o = static_cast<int>(i);
    } else if (auto it = oldByPath.find(files[i].path); it != oldByPath.end()) {
      o = it->second;
    }
    if (o >= 0 && old.Notes[o].ModTime == files[i].st.ModTimeNs && old.Notes[o].Size == files[i].st.Size) match[i] = o;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (match[i] >= 0) {
      slots[i] = std::move(old.Notes[match[i]]);
      keep[i] = sameNames;
    } else {
      toRead.push_back(i);
    }
  }
  onAllCores(toRead.size(), [&](size_t k) {
    size_t i = toRead[k];
    slots[i] = readNote(out.Root, files[i], opts);
  });
  // A note that could not be read this time shifts the numbers after it.
  for (size_t i : toRead) {
    if (!slots[i]) sameNames = false;
  }
  if (sameNames) {
    out.byRel = std::move(old.byRel);
    out.byBase = std::move(old.byBase);
    out.places = std::move(old.places);
  } else {
    std::fill(keep.begin(), keep.end(), 0);
  }
  out.realRoot = resolvedPath(out.Root);
  finish(out, slots, &keep, start, sameNames);
  return ix;
}

}  // namespace kiv::vault
