/*
 * Records a file's identity, size, time and a hash of its bytes, and later compares them with the
 * file as it is now to tell whether another program changed or removed it. Compare decides from
 * the status alone where it can and reads the file only when the size matches but the identity or
 * time moved. The recorded hash may be supplied late through the hash callback. RemoveStaleTemps
 * deletes leftover temporary files from saves that were killed.
 */
#include "buffer/disk.h"

#include <cstring>

#include "sys/process.h"

namespace kiv::buffer {

namespace {

// Both multipliers are odd, so multiplying by either is invertible modulo 2^64.
constexpr uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;

// r must be 1 to 63: a shift by 64 is undefined.
uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Every step is a bijection of the lane given the word, so changing any one
// word always changes its lane.
uint64_t step(uint64_t h, uint64_t w) { return rotl((h ^ w) * kMul1, 31) * kMul2; }

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= kMul2;
  h ^= h >> 29;
  h *= kMul1;
  return h ^ (h >> 32);
}

// At most 18 digits, so std::stoll in RemoveStaleTemps cannot overflow.
bool allDigits(std::string_view s) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

uint64_t ContentHash(std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  // Four independent lanes keep the multipliers busy: several GB/s.
  uint64_t h[4] = {kMul1, kMul2, kMul1 ^ kMul2, n};
  size_t i = 0;
  // For n = 45: one 32-byte block feeds all four lanes, one 8-byte word goes to h[0], and the last
  // 5 bytes go to h[1].
  for (; i + 32 <= n; i += 32) {
    for (int l = 0; l < 4; ++l) {
      uint64_t w;
      std::memcpy(&w, p + i + 8 * l, 8);
      h[l] = step(h[l], w);
    }
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h[0] = step(h[0], w);
  }
  if (i < n) {
    uint64_t w = 0;
    // The tail is at most 7 bytes, so the top byte stays free for its length; this keeps trailing
    // zero bytes distinct from a shorter input.
    std::memcpy(&w, p + i, n - i);
    h[1] = step(h[1], w ^ (uint64_t{n - i} << 56));
  }
  // Each lane is rotated by a different amount, so two equal lanes do not cancel in the xor.
  return mix(h[0] ^ rotl(h[1], 17) ^ rotl(h[2], 31) ^ rotl(h[3], 47));
}

DiskState Observe(const sys::FileStat& st) {
  DiskState d;
  d.Known = true;
  d.Device = st.Device;
  d.Inode = st.Inode;
  d.Size = st.Size;
  d.ModTimeNs = st.ModTimeNs;
  return d;
}

DiskState Observe(const sys::FileStat& st, std::string_view bytes) {
  DiskState d = Observe(st);
  d.Hash = ContentHash(bytes);
  d.Hashed = true;
  return d;
}

DiskChange Compare(const DiskState& was, const std::string& path, const std::function<uint64_t()>& hash) {
  if (path.empty()) return DiskChange::None;
  auto st = sys::Stat(path);
  if (!st) {
    // Deleted only when a file was recorded; a path that never existed stays None.
    if (st.error().NotExist()) return was.Known ? DiskChange::Deleted : DiskChange::None;
    return DiskChange::None;  // cannot look: nothing to say
  }
  // A file appeared where there was none when the document was opened.
  if (!was.Known) return DiskChange::Changed;
  if (st->Type != sys::FileType::Regular || st->Size != was.Size) return DiskChange::Changed;
  if (st->Device == was.Device && st->Inode == was.Inode && st->ModTimeNs == was.ModTimeNs) return DiskChange::None;
  // Without a recorded hash or a way to get one, the bytes cannot be compared.
  if (!was.Hashed && !hash) return DiskChange::Changed;
  // Reading one byte past the recorded size shows a file that grew after the stat.
  auto data = sys::ReadFile(path, was.Size + 1);
  if (!data) return DiskChange::Changed;
  if (static_cast<int64_t>(data->size()) != was.Size) return DiskChange::Changed;
  return ContentHash(*data) == (was.Hashed ? was.Hash : hash()) ? DiskChange::None : DiskChange::Changed;
}

std::string TempPattern() { return ".kiv-" + std::to_string(sys::ProcessId()) + "-*.tmp"; }

int RemoveStaleTemps(const std::string& dir) { return RemoveStaleTemps(dir, ".kiv-", ".tmp"); }

int RemoveStaleTemps(const std::string& dir, std::string_view prefix, std::string_view suffix) {
  auto names = sys::ReadDir(dir);
  if (!names) return 0;
  int removed = 0;
  uint32_t me = sys::UserId();
  for (const std::string& name : *names) {
    // ".kiv-<pid>-<ten letters or digits>.tmp", exactly what CreateTemp made.
    std::string_view n = name;
    if (n.size() < prefix.size() + suffix.size() || !n.starts_with(prefix) || !n.ends_with(suffix)) continue;
    n = n.substr(prefix.size(), n.size() - prefix.size() - suffix.size());
    auto dash = n.find('-');
    if (dash == std::string_view::npos || !allDigits(n.substr(0, dash))) continue;
    std::string_view rnd = n.substr(dash + 1);
    bool ok = rnd.size() == 10;
    for (char c : rnd) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    if (!ok) continue;
    int64_t pid = std::stoll(std::string(n.substr(0, dash)));
    // Skips this process's own files and those of any process still alive, which may still be
    // writing.
    if (pid == sys::ProcessId() || sys::ProcessAlive(pid)) continue;
    std::string path = sys::Join(dir, name);
    // Lstat, so a link with a matching name is not followed.
    auto st = sys::Lstat(path);
    if (!st || st->Type != sys::FileType::Regular || st->Owner != me) continue;
    if (sys::Remove(path)) ++removed;
  }
  return removed;
}

}  // namespace kiv::buffer
