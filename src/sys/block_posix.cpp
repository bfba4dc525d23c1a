#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "sys/block.h"
#include "sys/file.h"

namespace kiv::sys {

namespace {

// Below this a plain allocation is as fast and wastes no page.
constexpr size_t kMapAtLeast = size_t{4} << 20;
constexpr size_t kHugePage = size_t{2} << 20;

// Files at least this large are read on two threads.
constexpr size_t kSplitRead = size_t{16} << 20;

// Reads up to len bytes at offset into p, stopping early only at the end of
// the file; 0 or the error number.
int readAt(int fd, char* p, size_t len, size_t offset, size_t& got) {
  got = 0;
  while (got < len) {
    ssize_t n = ::pread(fd, p + got, len - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

void* AllocLarge(size_t bytes) {
  if (bytes < kMapAtLeast) return std::malloc(std::max<size_t>(bytes, 1));
  // Huge pages need an aligned start: map one page more and give back the
  // ends that fall outside the aligned range.
  size_t cap = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = ::mmap(nullptr, cap + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(p);
  uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(p, aligned - start);
  size_t tail = start + cap + kHugePage - (aligned + cap);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + cap), tail);
#ifdef MADV_HUGEPAGE
  // Advice only: where huge pages are off this changes nothing.
  (void)::madvise(reinterpret_cast<void*>(aligned), cap, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kMapAtLeast) {
    std::free(p);
    return;
  }
  ::munmap(p, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

Block& Block::operator=(Block&& o) noexcept {
  if (this != &o) {
    this->~Block();
    new (this) Block(std::move(o));
  }
  return *this;
}

Block::~Block() {
  FreeLarge(data_, cap_);
  data_ = nullptr;
}

Result<Block> Block::Allocate(size_t capacity) {
  Block b;
  b.data_ = static_cast<char*>(AllocLarge(capacity));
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

Result<Block> ReadFileBlock(const std::string& path, int64_t limit) {
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return PathError("open", path, errno);
  File f(fd, path);
  struct stat st;
  if (::fstat(fd, &st) != 0) return PathError("stat", path, errno);
  if (S_ISDIR(st.st_mode)) return Error(path + " is a directory", EISDIR);
  if (!S_ISREG(st.st_mode)) return Error(path + " is not a regular file", EINVAL);
  // Left non-blocking: a regular file never waits, and one that would (a
  // kernel log behind a link) fails instead of holding the caller for ever.
  auto lim = static_cast<size_t>(std::max<int64_t>(limit, 0));
  // A little room past the examined size notices growth since fstat without
  // a second allocation in the usual case.
  size_t want = std::min(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 4096, lim);
  auto block = Block::Allocate(want);
  if (!block) return block.error();
  size_t got = 0;
  // A large file is read in two halves at once: most of a read's time goes
  // to the kernel mapping and clearing fresh memory, which then runs on two
  // cores.
  const auto size = static_cast<size_t>(std::max<off_t>(st.st_size, 0));
  if (size >= kSplitRead && size <= block->Capacity()) {
    const size_t half = size / 2 / kHugePage * kHugePage;
    int err2 = 0;
    size_t got2 = 0;
    std::thread second([&] { err2 = readAt(fd, block->Data() + half, size - half, half, got2); });
    int err1 = readAt(fd, block->Data(), half, 0, got);
    second.join();
    if (err1 != 0 || err2 != 0) return PathError("read", path, err1 != 0 ? err1 : err2);
    // A file that shrank meanwhile is read on from where the first half ended.
    if (got == half) got += got2;
    if (::lseek(fd, static_cast<off_t>(got), SEEK_SET) < 0) return PathError("seek", path, errno);
  }
  for (;;) {
    if (got == block->Capacity()) {
      if (got >= lim) break;
      auto bigger = Block::Allocate(std::min(lim, got + std::max<size_t>(got / 2, 65536)));
      if (!bigger) return bigger.error();
      std::memcpy(bigger->Data(), block->Data(), got);
      *block = std::move(*bigger);
    }
    ssize_t n = ::read(fd, block->Data() + got, block->Capacity() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("read", path, errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  block->SetSize(got);
  return block;
}

}  // namespace kiv::sys
