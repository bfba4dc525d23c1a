// The vault module's working steps, shared by its files and its tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include "markdown/ast.h"
#include "sys/file.h"
#include "vault/vault.h"

namespace kiv::vault {

// Runs fn(i) for every i below count on every core; each i writes only its
// own slot, so the outcome is the same however the work was shared.
template <class F>
void onAllCores(size_t count, F fn) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) fn(i);
  };
  unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> helpers;
  for (unsigned k = 1; k < cores && k < count; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::exception&) {
      break;  // no more threads: the ones there (this one at least) do it all
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
}

// A note file found by the walk, with the status it had then.
struct found {
  std::string path;
  sys::FileStat st;
};

// Note files below root in ascending byte order of their paths; sets
// truncated when the note limit cut the walk short.
std::vector<found> collectNotePaths(const std::string& root, bool& truncated);
// Reads and parses one note; nothing when it cannot be read or is too big.
std::optional<Note> readNote(const std::string& root, const found& f, const markdown::Options& opts);
// The plain text of the document's first level-1 heading, or nothing.
std::optional<std::string> firstHeading(const markdown::Node* root);
// The note a Markdown link's destination names, or nothing when it leads
// elsewhere (a web address, a heading of this note).
std::optional<std::string> localTarget(std::string_view dest);
std::string unescapePercent(std::string_view s);

// namesKnown: the notes have the names of the ones the lookups by name
// were made from, so only the tags are gathered again.
void buildLookups(Index& ix, bool namesKnown = false);
// Resolves every link and fills Backlinks and Unresolved. With keep, notes
// whose keep entry is set already hold their resolved To values.
void resolve(Index& ix, const std::vector<char>* keep = nullptr);
// The note target names when linked from the note at rel.
std::optional<int> lookup(const Index& ix, std::string_view target, std::string_view rel);

// Backslashes to "/", no leading or trailing "/", lower case.
std::string normalize(std::string_view s);
// The path without the extension of its last component.
std::string_view stripExt(std::string_view path);
// "." and ".." steps of a "/"-separated relative path resolved.
std::string cleanRel(std::string_view path);
// The path with every symbolic link on the way resolved.
std::string resolvedPath(const std::string& path, int depth = 0);

}  // namespace kiv::vault
