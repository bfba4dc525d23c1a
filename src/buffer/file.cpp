#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "buffer/buffer.h"
#include "buffer/recovery.h"
#include "buffer/text.h"
#include "buffer/undo.h"
#include "sys/cleanup.h"
#include "sys/file.h"
#include "sys/quote.h"

namespace kiv::buffer {

namespace {

constexpr uint32_t kFilePerm = 0644;
constexpr uint32_t kDirPerm = 0755;

sys::Error tooLarge(std::string_view given, int64_t size) {
  return sys::Error(fmt::format("{} is {}, larger than the {} limit", given, humanSize(size), humanSize(kMaxFileSize)),
                    EFBIG);
}

}  // namespace

std::string humanSize(int64_t n) {
  if (n < 1024) return fmt::format("{} B", n);
  int64_t q = n / 1024;
  double d = 1024;
  int u = 0;
  while (q >= 1024 && u < 3) {
    q /= 1024;
    d *= 1024;
    ++u;
  }
  return fmt::format("{:.1f} {}B", static_cast<double>(n) / d, "KMGT"[u]);
}

namespace {

// The bytes of lines joined by a line ending, as a file holds them.
template <class Lines, class ViewOf>
std::string encodeLines(const Lines& lines, ViewOf viewOf, std::string_view ending, bool bom, bool finalNewline) {
  size_t total = bom ? 3 : 0;
  for (size_t i = 0; i < lines.size(); ++i) total += static_cast<size_t>(viewOf(lines, i).size()) + ending.size();
  std::string out;
  out.reserve(total + total / 16);
  if (bom) out += "\xEF\xBB\xBF";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ending;
    viewOf(lines, i).AppendBytes(out);
  }
  if (finalNewline) out += ending;
  return out;
}

}  // namespace

std::string Buffer::encode() const {
  return encodeLines(
      lines_, [](const LineArray& a, size_t i) { return a.View(i); }, LineEnding, HasBOM, FinalNewline);
}

std::string TextSnapshot::Bytes() const {
  return encodeLines(
      lines_, [](const std::vector<Line>& a, size_t i) { return a[i].View(); }, lineEnding_, bom_, finalNewline_);
}

std::shared_ptr<const sys::Block> Buffer::LoadedBytes() {
  // The loaded bytes outlive the buffer for as long as another holder needs them.
  if (!shared_ && arena_.Capacity() != 0) shared_ = std::make_shared<const sys::Block>(std::move(arena_));
  return shared_;
}

TextSnapshot Buffer::Freeze() {
  TextSnapshot s;
  s.arena_ = LoadedBytes();
  s.lines_.reserve(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) s.lines_.push_back(lines_.Share(i));
  s.lineEnding_ = LineEnding;
  s.bom_ = HasBOM;
  s.finalNewline_ = FinalNewline;
  return s;
}

sys::Result<std::unique_ptr<Buffer>> FromBytes(std::string data) {
  if (static_cast<int64_t>(data.size()) > kMaxFileSize) {
    return sys::Error(fmt::format("input exceeds the {} limit", humanSize(kMaxFileSize)), EFBIG);
  }
  auto block = sys::Block::Copy(data);
  if (!block) return block.error();
  auto b = NewBuffer();
  b->decode(std::move(*block));
  b->undo_->reset();
  b->markSaved();
  return b;
}

sys::Result<std::unique_ptr<Buffer>> FromReader(int fd) {
  auto data = sys::ReadAll(fd, kMaxFileSize + 1);
  if (!data) return data.error();
  return FromBytes(std::move(*data));
}

sys::Result<std::unique_ptr<Buffer>> FromReader(std::istream& in) {
  std::string data;
  char chunk[65536];
  while (static_cast<int64_t>(data.size()) <= kMaxFileSize && in) {
    auto want = std::min<int64_t>(sizeof chunk, kMaxFileSize + 1 - static_cast<int64_t>(data.size()));
    in.read(chunk, want);
    data.append(chunk, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) return sys::Error("read: input/output error", EIO);
  return FromBytes(std::move(data));
}

sys::Result<std::unique_ptr<Buffer>> Load(std::string_view path) {
  std::string given(path);
  auto abs = sys::Abs(path);
  std::string p = abs ? *abs : given;
  auto st = sys::Stat(p);
  if (!st) {
    if (st.error().Code() == ENOENT) {
      auto b = NewBuffer();
      b->path_ = p;
      return b;
    }
    return st.error();
  }
  if (st->Type == sys::FileType::Directory) return sys::Error(sys::Quote(given) + " is a directory", EISDIR);
  // Reading a FIFO or a device could block or never end.
  if (st->Type != sys::FileType::Regular) return sys::Error(sys::Quote(given) + " is not a regular file", EINVAL);
  if (st->Size > kMaxFileSize) return tooLarge(given, st->Size);
  auto data = sys::ReadFileBlock(p, kMaxFileSize + 1);
  if (!data) return data.error();
  // The file may have grown since it was examined.
  if (static_cast<int64_t>(data->Size()) > kMaxFileSize) return tooLarge(given, static_cast<int64_t>(data->Size()));
  auto b = NewBuffer();
  b->path_ = p;
  // The status from before the read: a change in between shows as one.
  b->disk_ = Observe(*st);
  b->decode(std::move(*data));
  if (auto w = sys::Writable(p); w && !*w) b->readOnly_ = true;
  b->undo_->reset();
  b->markSaved();
  // A save through a link writes beside the file it leads to.
  auto target = sys::ResolveLinks(p);
  RemoveStaleTemps(sys::Dir(target ? *target : p));
  return b;
}

sys::Result<int64_t> Buffer::WriteTo(sys::File& f) const {
  std::string data = encode();
  if (auto s = f.WriteAll(data); !s) return s.error();
  return static_cast<int64_t>(data.size());
}

sys::Result<int64_t> Buffer::WriteTo(const std::function<sys::Status(std::string_view)>& write) const {
  std::string data = encode();
  if (auto s = write(data); !s) return s.error();
  return static_cast<int64_t>(data.size());
}

FileInfoResult Buffer::FileInfo() const {
  if (path_.empty()) return {};
  auto st = sys::Stat(path_);
  if (!st) return {};
  return {st->Size, st->ModTimeNs, true};
}

namespace {

// The file at path is no longer the one examined before the save: another
// program (or user) put something else under the name meanwhile.
sys::Error swapped(const std::string& path) {
  return sys::Error(sys::Quote(path) + " was replaced while saving; nothing was written", EBUSY);
}

bool same(const sys::FileStat& a, const sys::FileStat& b) { return a.Device == b.Device && a.Inode == b.Inode; }

}  // namespace

sys::Status Buffer::saveInPlace(const std::string& p, std::string_view data, uint32_t perm,
                                const std::optional<sys::FileStat>& old, bool& touched) {
  // The name is opened without following a link and must still lead to the
  // file examined: a link or another file swapped in since could otherwise
  // have the text written into a file the user never named.
  auto f = old ? sys::OpenExistingNoFollow(p) : sys::CreateExclusive(p, perm);
  if (!f) return f.error();
  if (old) {
    auto now = f->Stat();
    if (!now) return now.error();
    if (!same(*now, *old)) return swapped(p);
  }
  // Never truncate first: reserve the room, overwrite from the start and cut
  // to length only once the new text is safely down, so a full disk leaves
  // the old text instead of nothing.
  auto size = static_cast<int64_t>(data.size());
  if (auto s = f->Reserve(size); !s) return s;
  touched = true;
  if (auto s = f->WriteAll(data); !s) return s;
  if (auto s = f->Sync(); !s) return s;
  if (auto s = f->Truncate(size); !s) return s;
  if (auto s = f->Sync(); !s) return s;
  if (auto s = f->Close(); !s) return s;
  return sys::Ok();
}

void Buffer::markSaved() {
  modified_ = false;
  undo_->MarkSaved();
}

DiskChange Buffer::CheckDisk() {
  DiskChange c = Compare(disk_, path_, [this] {
    // A load keeps the file's bytes as they were read (see decode).
    disk_.Hash = ContentHash(loadedView());
    disk_.Hashed = true;
    return disk_.Hash;
  });
  // Same bytes under a new time: remember the new status so the next check
  // need not read the file again.
  if (c == DiskChange::None && disk_.Known) {
    if (auto st = sys::Stat(path_); st) SameBytesOnDisk(*st);
  }
  return c;
}

void Buffer::SameBytesOnDisk(const sys::FileStat& st) {
  if (!disk_.Known || st.Size != disk_.Size) return;
  disk_.Device = st.Device;
  disk_.Inode = st.Inode;
  disk_.ModTimeNs = st.ModTimeNs;
}

bool Buffer::IsFile(std::string_view path) const {
  if (path_.empty() || path.empty()) return false;
  auto abs = sys::Abs(path);
  if (abs && *abs == path_) return true;
  auto other = sys::Stat(abs ? *abs : std::string(path));
  if (!other) return false;
  if (auto mine = sys::Stat(path_); mine) return mine->Device == other->Device && mine->Inode == other->Inode;
  // Gone from its own path: the file it was may still live under another.
  return disk_.Known && disk_.Device == other->Device && disk_.Inode == other->Inode;
}

sys::Status Buffer::saveKeepingCopy(const std::string& p, std::string_view data, uint32_t perm,
                                    const std::optional<sys::FileStat>& old) {
  // A kill in the middle of an in-place write leaves the file torn: the new
  // text must be whole on disk elsewhere before the first byte is written,
  // and a copy left behind by a failure (or a kill) is what recovers it.
  auto kept = WriteRecovery(p, data);
  if (!kept) return sys::Wrap("cannot keep a copy before writing in place", kept.error());
  bool touched = false;
  auto s = saveInPlace(p, data, perm, old, touched);
  if (s) RemoveRecovery(p);
  return s;
}

sys::Status Buffer::replaceFile(const std::string& target, std::string_view data, uint32_t perm,
                                const std::optional<sys::FileStat>& old) {
  std::string dir = sys::Dir(target);
  // A new inode would split the other names from this one.
  if (old && old->Links > 1) return saveKeepingCopy(target, data, perm, old);
  auto tmp = sys::CreateTemp(dir, TempPattern());
  if (!tmp) return saveKeepingCopy(target, data, perm, old);
  std::string tmpPath = tmp->Path();
  sys::RemoveOnSignal(tmpPath);
  auto drop = [&] {
    (void)tmp->Close();
    (void)sys::Remove(tmpPath);
    sys::ForgetOnSignal(tmpPath);
  };
  auto fail = [&](sys::Status s) {
    drop();
    return s;
  };
  if (auto s = tmp->WriteAll(data); !s) return fail(s);
  if (auto s = tmp->Sync(); !s) return fail(s);
  if (old) {
    // The file keeps its owner and group; where that is refused (another
    // user's file we may write to), in place is the only way to keep them.
    auto mine = tmp->Stat();
    bool keeps = mine && mine->Owner == old->Owner && mine->Group == old->Group;
    if (!keeps && !tmp->Chown(old->Owner, old->Group)) {
      drop();
      return saveKeepingCopy(target, data, perm, old);
    }
  }
  // After the owner: changing it may clear permission bits.
  if (auto s = tmp->Chmod(perm); !s) return fail(s);
  if (old && !sys::CopyAttributes(target, *tmp)) {
    drop();
    return saveKeepingCopy(target, data, perm, old);
  }
  if (auto s = tmp->Close(); !s) return fail(s);
  // The rename replaces whatever is at the name, link or file: it must still
  // be what was examined (or nothing, as then).
  auto now = sys::Lstat(target);
  if (old ? !now || now->Type != sys::FileType::Regular || !same(*now, *old) : now.ok()) return fail(swapped(target));
  if (!sys::Rename(tmpPath, target)) {
    drop();
    return saveKeepingCopy(target, data, perm, old);
  }
  sys::ForgetOnSignal(tmpPath);
  return sys::SyncDir(dir);
}

sys::Status Buffer::SaveAs(std::string_view path) {
  SaveSnapshot s = Snapshot(path);
  auto disk = WriteSnapshot(s);
  if (!disk) return disk.error();
  Saved(s, *disk);
  return sys::Ok();
}

SaveSnapshot Buffer::Snapshot(std::string_view path) {
  SaveSnapshot s;
  s.Given = std::string(path);
  auto abs = sys::Abs(path);
  s.Path = abs ? *abs : s.Given;
  s.Text = Freeze();
  s.UndoId = undo_->Seal();
  return s;
}

sys::Result<DiskState> Buffer::WriteSnapshot(const SaveSnapshot& s) {
  // Through a symbolic link the link stays and its target gets the text.
  auto resolved = sys::ResolveLinks(s.Path);
  if (!resolved) return resolved.error();
  std::string target = *resolved;
  std::string dir = sys::Dir(target);
  if (auto st = sys::MkdirAll(dir, kDirPerm); !st) return st.error();
  std::optional<sys::FileStat> old;
  if (auto st = sys::Stat(target); st) {
    if (st->Type == sys::FileType::Directory) return sys::Error(sys::Quote(s.Given) + " is a directory", EISDIR);
    // A FIFO or a device would be replaced by a regular file, or block.
    if (st->Type != sys::FileType::Regular) return sys::Error(sys::Quote(s.Given) + " is not a regular file", EINVAL);
    old = *st;
  } else if (!st.error().NotExist()) {
    return st.error();
  }
  RemoveStaleTemps(dir);
  const std::string data = s.Text.Bytes();
  uint32_t perm = old ? old->Perm : kFilePerm & ~sys::Umask();
  if (auto st = replaceFile(target, data, perm, old); !st) return st.error();
  if (auto st = sys::Stat(target); st) return Observe(*st, data);
  return DiskState{};
}

void Buffer::Saved(const SaveSnapshot& s, const DiskState& disk) {
  path_ = s.Path;
  disk_ = disk;
  undo_->MarkSavedAt(s.UndoId);
}

void Buffer::ReloadFrom(const Buffer& reloaded) {
  std::string text = reloaded.Text();
  if (reloaded.FinalNewline && !text.empty() && text.back() == '\n') text.pop_back();
  const bool ro = readOnly_;
  readOnly_ = false;
  int64_t last = LineCount() - 1;
  Replace({0, 0}, {last, LineLen(last)}, text);
  readOnly_ = ro;
  LineEnding = reloaded.LineEnding;
  HasBOM = reloaded.HasBOM;
  FinalNewline = reloaded.FinalNewline;
  InvalidBytes = reloaded.InvalidBytes;
  disk_ = reloaded.disk_;
  // The loaded bytes stay with reloaded: their hash is taken now.
  if (disk_.Known && !disk_.Hashed) {
    disk_.Hash = ContentHash(reloaded.loadedView());
    disk_.Hashed = true;
  }
  markSaved();
}

}  // namespace kiv::buffer
