#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "buffer/buffer.h"
#include "buffer/text.h"
#include "buffer/undo.h"
#include "sys/file.h"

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

std::string Buffer::encode() const {
  size_t total = HasBOM ? 3 : 0;
  for (const Line& l : lines_) total += static_cast<size_t>(l.Size()) + LineEnding.size();
  std::string out;
  out.reserve(total + total / 16);
  if (HasBOM) out += "\xEF\xBB\xBF";
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out += LineEnding;
    lines_[i].View().AppendUtf8(out);
  }
  if (FinalNewline) out += LineEnding;
  return out;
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
  b->modified_ = false;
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
  if (st->Type == sys::FileType::Directory) return sys::Error(given + " is a directory", EISDIR);
  // Reading a FIFO or a device could block or never end.
  if (st->Type != sys::FileType::Regular) return sys::Error(given + " is not a regular file", EINVAL);
  if (st->Size > kMaxFileSize) return tooLarge(given, st->Size);
  auto data = sys::ReadFileBlock(p, kMaxFileSize + 1);
  if (!data) return data.error();
  // The file may have grown since it was examined.
  if (static_cast<int64_t>(data->Size()) > kMaxFileSize) return tooLarge(given, static_cast<int64_t>(data->Size()));
  auto b = NewBuffer();
  b->path_ = p;
  b->decode(std::move(*data));
  if (auto w = sys::Writable(p); w && !*w) b->readOnly_ = true;
  b->undo_->reset();
  b->modified_ = false;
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

sys::Status Buffer::saveInPlace(const std::string& p, std::string_view data, uint32_t perm) {
  // Never truncate first: reserve the room, overwrite from the start and cut
  // to length only once the new text is safely down, so a full disk leaves
  // the old text instead of nothing.
  auto f = sys::OpenForWrite(p, true, perm);
  if (!f) return f.error();
  auto size = static_cast<int64_t>(data.size());
  if (auto s = f->Reserve(size); !s) return s;
  if (auto s = f->WriteAll(data); !s) return s;
  if (auto s = f->Sync(); !s) return s;
  if (auto s = f->Truncate(size); !s) return s;
  if (auto s = f->Sync(); !s) return s;
  if (auto s = f->Close(); !s) return s;
  return sys::Ok();
}

sys::Status Buffer::SaveAs(std::string_view path) {
  auto abs = sys::Abs(path);
  std::string p = abs ? *abs : std::string(path);
  // Through a symbolic link the link stays and its target gets the text.
  auto resolved = sys::ResolveLinks(p);
  if (!resolved) return resolved.error();
  std::string target = *resolved;
  std::string dir = sys::Dir(target);
  if (auto s = sys::MkdirAll(dir, kDirPerm); !s) return s;
  std::string data = encode();
  uint32_t perm = kFilePerm & ~sys::Umask();
  if (auto st = sys::Stat(target); st) perm = st->Perm;

  auto done = [&]() {
    path_ = p;
    modified_ = false;
    return sys::Ok();
  };
  auto tmp = sys::CreateTemp(dir, ".kiv-*.tmp");
  if (tmp) {
    std::string tmpPath = tmp->Path();
    auto fail = [&](sys::Status s) {
      (void)tmp->Close();
      (void)sys::Remove(tmpPath);
      return s;
    };
    if (auto s = tmp->WriteAll(data); !s) return fail(s);
    if (auto s = tmp->Sync(); !s) return fail(s);
    if (auto s = tmp->Chmod(perm); !s) return fail(s);
    if (auto s = tmp->Close(); !s) return fail(s);
    if (sys::Rename(tmpPath, target)) {
      if (auto s = sys::SyncDir(dir); !s) return s;
      return done();
    }
    (void)sys::Remove(tmpPath);
  }
  if (auto s = saveInPlace(target, data, perm); !s) return s;
  return done();
}

}  // namespace kiv::buffer
