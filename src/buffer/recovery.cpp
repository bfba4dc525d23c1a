#include "buffer/recovery.h"

#include <fmt/format.h>

#include <algorithm>

#include "buffer/disk.h"
#include "sys/file.h"
#include "sys/process.h"

namespace kiv::buffer {

namespace {

constexpr std::string_view kMark = ".recovered-";
constexpr std::string_view kUntitled = "untitled.md";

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
  std::string path = sys::Join(at.dir, at.prefix + std::to_string(sys::ProcessId()));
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
  if (auto s = tmp->Close(); !s) return fail(s);
  if (auto s = sys::Rename(tmpPath, path); !s) return fail(s);
  (void)sys::SyncDir(at.dir);
  return path;
}

void collect(const Place& at, std::vector<Recovery>& out) {
  auto names = sys::ReadDir(at.dir);
  if (!names) return;
  uint32_t me = sys::UserId();
  for (const std::string& name : *names) {
    if (!name.starts_with(at.prefix)) continue;
    std::string_view pid = std::string_view(name).substr(at.prefix.size());
    if (pid.empty() || pid.size() > 18 || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::string path = sys::Join(at.dir, name);
    auto st = sys::Lstat(path);
    // Only the user's own: a file planted by someone else is never offered.
    if (!st || st->Type != sys::FileType::Regular || st->Owner != me) continue;
    out.push_back({path, std::stoll(std::string(pid)), st->ModTimeNs});
  }
}

}  // namespace

std::string RecoveryPath(const std::string& document, int64_t pid) {
  Place at = beside(document);
  return sys::Join(at.dir, at.prefix + std::to_string(pid));
}

sys::Result<std::string> WriteRecovery(const std::string& document, std::string_view bytes) {
  auto written = writeIn(beside(document), bytes);
  if (written) return written;
  auto elsewhere = writeIn(inTemp(document), bytes);
  if (elsewhere) return elsewhere;
  return sys::Wrap("cannot write a recovery file", written.error());
}

void RemoveRecovery(const std::string& document) {
  const std::string pid = std::to_string(sys::ProcessId());
  for (const Place& at : {beside(document), inTemp(document)}) (void)sys::Remove(sys::Join(at.dir, at.prefix + pid));
}

std::vector<Recovery> FindRecovery(const std::string& document) {
  std::vector<Recovery> found;
  collect(beside(document), found);
  Place temp = inTemp(document);
  if (sys::CleanPath(temp.dir) != sys::CleanPath(documentDir(document))) collect(temp, found);
  int64_t docTime = -1;
  if (!document.empty()) {
    if (auto st = sys::Stat(document); st) docTime = st->ModTimeNs;
  }
  // The same time counts as newer: clocks tick coarsely, and offering a copy
  // too many loses nothing.
  std::erase_if(found, [&](const Recovery& r) { return r.ModTimeNs < docTime; });
  std::sort(found.begin(), found.end(), [](const Recovery& a, const Recovery& b) { return a.ModTimeNs > b.ModTimeNs; });
  return found;
}

bool WriterAlive(const Recovery& r) { return sys::ProcessAlive(r.Pid); }

}  // namespace kiv::buffer
