// Memory for loading large files: never zero-filled by the program and, where
// the system offers them, backed by huge pages, so reading a file of a
// hundred megabytes costs little more than the copy itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "sys/result.h"

namespace kiv::sys {

class Block {
 public:
  Block() = default;
  Block(Block&& o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_) {
    o.data_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  Block& operator=(Block&& o) noexcept;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block();

  // Room for capacity bytes whose contents are unspecified; Size() is 0.
  static Result<Block> Allocate(size_t capacity);
  // A block holding a copy of text.
  static Result<Block> Copy(std::string_view text);

  char* Data() { return data_; }
  const char* Data() const { return data_; }
  size_t Size() const { return size_; }
  size_t Capacity() const { return cap_; }
  std::string_view View() const { return {data_, size_}; }
  // Sets how many bytes from the start hold data (at most the capacity).
  void SetSize(size_t size) { size_ = size < cap_ ? size : cap_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

// Memory for a large array, on huge pages where the system offers them, and
// its release (given the same byte count); null when memory ran out.
void* AllocLarge(size_t bytes);
void FreeLarge(void* p, size_t bytes);

// An allocator for containers that may grow to many megabytes.
template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = AllocLarge(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { FreeLarge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const { return true; }
};

// Reads at most limit bytes of a regular file, as ReadFile does (anything
// that is not a regular file is refused without reading), into a block.
Result<Block> ReadFileBlock(const std::string& path, int64_t limit);

}  // namespace kiv::sys
