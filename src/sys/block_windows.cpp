// Blocks on Windows: plain allocations (large pages there need a privilege
// that ordinary users lack).
#include "sys/block.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sys/wide_windows.h"

namespace kiv::sys {

// Always a plain allocation, never null for zero bytes, so even an empty block has a pointer; the
// byte count is ignored on release.
void* AllocLarge(size_t bytes) { return std::malloc(std::max<size_t>(bytes, 1)); }

void FreeLarge(void* p, size_t) { std::free(p); }

Block& Block::operator=(Block&& o) noexcept {
  if (this != &o) {
    this->~Block();
    new (this) Block(std::move(o));
  }
  return *this;
}

// Matches Allocate, which calls malloc directly; a moved-from block holds null, which free
// accepts.
Block::~Block() {
  std::free(data_);
  data_ = nullptr;
}

Result<Block> Block::Allocate(size_t capacity) {
  Block b;
  b.data_ = static_cast<char*>(std::malloc(std::max<size_t>(capacity, 1)));
  if (!b.data_) return Error("out of memory", ENOMEM);
  b.cap_ = capacity;
  return b;
}

Result<Block> Block::Copy(std::string_view text) {
  auto b = Allocate(text.size());
  if (!b) return b.error();
  if (!text.empty()) std::memcpy(b->Data(), text.data(), text.size());
  b->SetSize(text.size());
  return b;
}

// Unlike the POSIX reader, a directory gets the same EINVAL as any other non-regular file, and the
// descriptor is closed by hand on each return.
Result<Block> ReadFileBlock(const std::string& path, int64_t limit) {
  int fd = _wopen(widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return PathError("open", path, errno);
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    _close(fd);
    return Error(path + " is not a regular file", EINVAL);
  }
  auto lim = static_cast<size_t>(std::max<int64_t>(limit, 0));
  // A 10 000-byte file with a 1 MB limit gets 14 096 bytes, so a little growth fits without
  // regrowing; a limit of 0 allocates nothing useful and returns an empty block.
  size_t want = std::min(static_cast<size_t>(std::max<int64_t>(st.st_size, 0)) + 4096, lim);
  auto block = Block::Allocate(want);
  if (!block) {
    _close(fd);
    return block.error();
  }
  size_t got = 0;
  for (;;) {
    if (got == block->Capacity()) {
      if (got >= lim) break;
      // Grows by half, at least 64 KiB, never past the limit: 100 000 bytes read becomes room for
      // 150 000.
      auto bigger = Block::Allocate(std::min(lim, got + std::max<size_t>(got / 2, 65536)));
      if (!bigger) {
        _close(fd);
        return bigger.error();
      }
      std::memcpy(bigger->Data(), block->Data(), got);
      *block = std::move(*bigger);
    }
    // _read takes an unsigned count and returns an int, so each call asks for at most 1 GiB.
    auto chunk = static_cast<unsigned>(std::min<size_t>(block->Capacity() - got, 1u << 30));
    int n = _read(fd, block->Data() + got, chunk);
    if (n < 0) {
      int e = errno;
      _close(fd);
      return PathError("read", path, e);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  _close(fd);
  block->SetSize(got);
  return block;
}

}  // namespace kiv::sys
