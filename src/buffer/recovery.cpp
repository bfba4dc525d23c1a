#include "buffer/recovery.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <mutex>
#include <random>

#include "buffer/disk.h"
#include "sys/file.h"
#include "sys/process.h"

namespace kiv::buffer {

namespace {

constexpr std::string_view kMark = ".recovered-";
constexpr std::string_view kUntitled = "untitled.md";

// Names this run's copies along with its process id, so a later process
// that gets the same id never writes over a copy an ended one left. Made
// anew in a forked child, which is a run of its own.
std::string runMark() {
  static std::mutex mu;
  static int64_t pid = -1;
  static std::string mark;
  std::lock_guard lock(mu);
  if (pid != sys::ProcessId()) {
    pid = sys::ProcessId();
    std::random_device rd;
    std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd());
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters;
    for (int i = 0; i < 8; ++i) letters += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    mark = fmt::format("{}-{}", pid, letters);
  }
  return mark;
}

// The copies this process wrote, each held open and locked so that other
// processes see its writer live (sys::Locked) until it ends or drops them.
std::mutex heldMu;
std::map<std::string, sys::File>& held() {
  static std::map<std::string, sys::File> h;
  return h;
}

struct Place {
  std::string dir;
  std::string prefix;  // the name up to and including kMark
};

// The file a document's path leads to: a document opened through a link
// keeps its copy beside the file itself, where a save in place puts it.
std::string target(const std::string& document) {
  if (document.empty()) return document;
  auto resolved = sys::ResolveLinks(document);
  return resolved ? *resolved : document;
}

std::string documentDir(const std::string& document) {
  if (!document.empty()) return sys::Dir(target(document));
  auto wd = sys::WorkingDir();
  return wd ? *wd : sys::TempDir();
}

std::string documentName(const std::string& document) {
  return document.empty() ? std::string(kUntitled) : sys::Base(target(document));
}

Place beside(const std::string& document) {
  return {documentDir(document), fmt::format(".{}{}", documentName(document), kMark)};
}

// In the shared temporary folder the name also carries the document's
// folder, so two documents of one name do not meet.
Place inTemp(const std::string& document) {
  std::string dir = documentDir(document);
  return {sys::TempDir(),
          fmt::format(".{}.{:016x}{}", documentName(document), ContentHash(dir), kMark)};
}

sys::Result<std::string> writeIn(const Place& at, std::string_view bytes) {
  std::string path = sys::Join(at.dir, at.prefix + runMark());
  auto tmp = sys::CreateTemp(at.dir, TempPattern());
  if (!tmp) return tmp.error();
  std::string tmpPath = tmp->Path();
  auto fail = [&](sys::Status s) -> sys::Result<std::string> {
    (void)tmp->Close();
    (void)sys::Remove(tmpPath);
    return s.error();
  };
  if (auto s = tmp->WriteAll(bytes); !s) return fail(s);
  if (auto s = tmp->Sync(); !s) return fail(s);
  // Locked before it takes the name, so the name never shows an unlocked
  // copy while this run lives; where locks are not to be had it is closed.
  const bool locked = static_cast<bool>(tmp->Lock());
  if (!locked) {
    if (auto s = tmp->Close(); !s) return fail(s);
  }
  if (auto s = sys::Rename(tmpPath, path); !s) return fail(s);
  if (locked) {
    std::lock_guard lock(heldMu);
    held()[path] = std::move(*tmp);  // the copy it replaces is let go
  }
  (void)sys::SyncDir(at.dir);
  return path;
}

void drop(const std::string& path) {
  (void)sys::Remove(path);
  std::lock_guard lock(heldMu);
  held().erase(path);
}

bool digits(std::string_view s, size_t most) {
  return !s.empty() && s.size() <= most && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Adds dir/name as a recovery file when it is a regular file of the user's
// own (a file planted by someone else is never offered) and mark is a
// process id and the run's letters (or, from earlier versions, an id).
void add(const std::string& dir, const std::string& name, std::string_view mark, std::vector<Recovery>& out) {
  std::string_view pid = mark.substr(0, mark.find('-'));
  if (!digits(pid, 18)) return;
  if (pid.size() < mark.size()) {
    std::string_view run = mark.substr(pid.size() + 1);
    if (run.empty() || run.size() > 16 ||
        !std::all_of(run.begin(), run.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); })) {
      return;
    }
  }
  std::string path = sys::Join(dir, name);
  auto st = sys::Lstat(path);
  if (!st || st->Type != sys::FileType::Regular || st->Owner != sys::UserId()) return;
  out.push_back({path, std::stoll(std::string(pid)), st->ModTimeNs});
}

void collect(const Place& at, std::vector<Recovery>& out) {
  auto names = sys::ReadDir(at.dir);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!name.starts_with(at.prefix)) continue;
    add(at.dir, name, std::string_view(name).substr(at.prefix.size()), out);
  }
}

// The process id in the name of an untitled document's recovery file:
// ".untitled.md" or ".untitled-N.md", then in the temporary folder a
// folder key, then the mark and the id. Empty for any other name.
std::string_view untitledPid(std::string_view name, bool keyed) {
  if (!name.starts_with(".untitled")) return {};
  name.remove_prefix(9);
  if (name.starts_with('-')) {
    size_t n = name.find('.');
    if (n == std::string_view::npos || !digits(name.substr(1, n - 1), 9)) return {};
    name.remove_prefix(n);
  }
  if (!name.starts_with(".md")) return {};
  name.remove_prefix(3);
  if (keyed) {
    if (name.size() < 17 || name[0] != '.' ||
        !std::all_of(name.begin() + 1, name.begin() + 17, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
      return {};
    }
    name.remove_prefix(17);
  }
  if (!name.starts_with(kMark)) return {};
  return name.substr(kMark.size());
}

void collectUntitled(const std::string& dir, bool keyed, std::vector<Recovery>& out) {
  auto names = sys::ReadDir(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    if (std::string_view pid = untitledPid(name, keyed); !pid.empty()) add(dir, name, pid, out);
  }
}

void newestFirst(std::vector<Recovery>& found) {
  std::sort(found.begin(), found.end(), [](const Recovery& a, const Recovery& b) { return a.ModTimeNs > b.ModTimeNs; });
}

}  // namespace

std::string RecoveryPath(const std::string& document) { return RecoveryPath(document, runMark()); }

std::string RecoveryPath(const std::string& document, std::string_view run) {
  Place at = beside(document);
  return sys::Join(at.dir, at.prefix + std::string(run));
}

sys::Result<std::string> WriteRecovery(const std::string& document, std::string_view bytes) {
  auto written = writeIn(beside(document), bytes);
  if (written) return written;
  auto elsewhere = writeIn(inTemp(document), bytes);
  if (elsewhere) return elsewhere;
  return sys::Wrap("cannot write a recovery file", written.error());
}

void RemoveRecovery(const std::string& document) {
  for (const Place& at : {beside(document), inTemp(document)}) drop(sys::Join(at.dir, at.prefix + runMark()));
}

std::vector<Recovery> FindRecovery(const std::string& document) {
  std::vector<Recovery> found;
  collect(beside(document), found);
  Place temp = inTemp(document);
  if (sys::CleanPath(temp.dir) != sys::CleanPath(documentDir(document))) collect(temp, found);
  // Times say little (a checkout, a touch, a torn save in place all leave
  // the file newer than the copy): a copy is offered whenever its text
  // differs from the file's, and only its age is told.
  auto st = document.empty() ? sys::Result<sys::FileStat>(sys::Error("untitled")) : sys::Stat(document);
  if (st && st->Type == sys::FileType::Regular) {
    std::optional<uint64_t> fileHash;
    for (Recovery& r : found) r.OlderThanFile = r.ModTimeNs < st->ModTimeNs;
    std::erase_if(found, [&](const Recovery& r) {
      auto copy = sys::Lstat(r.Path);
      if (!copy) return true;
      if (copy->Size != st->Size) return false;
      if (!fileHash) {
        auto bytes = sys::ReadFile(document, st->Size + 1);
        if (!bytes) return false;
        fileHash = ContentHash(*bytes);
      }
      auto bytes = sys::ReadFile(r.Path, copy->Size + 1);
      return bytes && ContentHash(*bytes) == *fileHash;
    });
  }
  newestFirst(found);
  return found;
}

std::vector<Recovery> FindUntitledRecovery() {
  std::vector<Recovery> found;
  std::string temp = sys::TempDir();
  auto wd = sys::WorkingDir();
  if (wd) collectUntitled(*wd, false, found);
  collectUntitled(temp, true, found);
  newestFirst(found);
  return found;
}

bool WriterAlive(const Recovery& r) {
  // A live writer holds a lock on its copy; the id alone could be reused.
  if (auto locked = sys::Locked(r.Path); locked) return *locked;
  return sys::ProcessAlive(r.Pid);
}

}  // namespace kiv::buffer
