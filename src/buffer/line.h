// One line of a document: code points stored in the narrowest fixed width
// that holds the largest of them (1, 2 or 4 bytes), so a column is an O(1)
// index and ordinary text costs one byte per code point.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "sys/block.h"

namespace kiv::buffer {

// Read-only view of a line's code points. Valid until the buffer changes.
class LineView {
 public:
  LineView() = default;
  LineView(const uint8_t* data, int64_t size, int width) : data_(data), size_(size), width_(width) {}

  int64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Bytes per code point: 1, 2 or 4.
  int Width() const { return width_; }
  // The raw storage; with Width() 1 it is Latin-1 text (ASCII when every
  // code point is below 0x80).
  const uint8_t* Data() const { return data_; }

  char32_t operator[](int64_t i) const {
    assert(i >= 0 && i < size_);
    return at(data_, width_, i);
  }

  LineView Sub(int64_t from, int64_t to) const {
    assert(0 <= from && from <= to && to <= size_);
    return LineView(data_ + from * width_, to - from, width_);
  }

  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = char32_t;
    iterator() = default;
    iterator(const uint8_t* data, int width, int64_t i) : data_(data), width_(width), i_(i) {}
    char32_t operator*() const { return at(data_, width_, i_); }
    iterator& operator++() { ++i_; return *this; }
    iterator operator++(int) { auto t = *this; ++i_; return t; }
    iterator& operator--() { --i_; return *this; }
    iterator operator--(int) { auto t = *this; --i_; return t; }
    iterator& operator+=(difference_type n) { i_ += n; return *this; }
    iterator& operator-=(difference_type n) { i_ -= n; return *this; }
    iterator operator+(difference_type n) const { return iterator(data_, width_, i_ + n); }
    iterator operator-(difference_type n) const { return iterator(data_, width_, i_ - n); }
    difference_type operator-(const iterator& o) const { return i_ - o.i_; }
    char32_t operator[](difference_type n) const { return at(data_, width_, i_ + n); }
    bool operator==(const iterator& o) const { return i_ == o.i_; }
    auto operator<=>(const iterator& o) const { return i_ <=> o.i_; }

   private:
    // The storage itself, so an iterator outlives the view it came from.
    const uint8_t* data_ = nullptr;
    int width_ = 1;
    int64_t i_ = 0;
  };
  iterator begin() const { return iterator(data_, width_, 0); }
  iterator end() const { return iterator(data_, width_, size_); }

  // The code points as UTF-8.
  std::string Utf8() const;
  void AppendUtf8(std::string& out) const;
  // As UTF-32, for callers that want a plain array.
  std::u32string U32() const;

 private:
  static char32_t at(const uint8_t* data, int width, int64_t i) {
    switch (width) {
      case 1:
        return data[i];
      case 2: {
        uint16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        return v;
      }
      default: {
        uint32_t v;
        std::memcpy(&v, data + 4 * i, 4);
        return v;
      }
    }
  }

  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  int width_ = 1;
};

// Storage of one line in 8 bytes, so that a document of millions of short
// lines costs little more than its text. Either borrows its code points from
// an arena the buffer keeps (lines as loaded) or owns them (lines rebuilt by
// an edit). A line of up to kInline code points keeps its pointer, length,
// width and ownership in the one word (user-space addresses fit in 48 bits);
// a longer one points to a small record holding them.
class Line {
 public:
  Line() = default;
  ~Line() {
    if (v_ != 0) release();
  }
  Line(Line&& o) noexcept : v_(o.v_) { o.v_ = 0; }
  Line& operator=(Line&& o) noexcept {
    if (this != &o) {
      if (v_ != 0) release();
      v_ = o.v_;
      o.v_ = 0;
    }
    return *this;
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // A line that borrows size code points of the given width from memory that
  // outlives it.
  static Line Borrow(const uint8_t* data, int64_t size, int width) {
    // Loading makes millions of these: the usual short ASCII line inline.
    auto addr = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data));
    if (width == 1 && size > 0 && size <= kInline && (addr >> 48) == 0) {
      Line l;
      l.v_ = (static_cast<uint64_t>(size) << 48) | addr;
      return l;
    }
    return make(data, size, width, false);
  }
  // A line owning a copy of the concatenation of parts.
  static Line Concat(std::initializer_list<LineView> parts);
  // A line owning the code points of valid UTF-8 text without line breaks.
  static Line FromUtf8(std::string_view text);

  LineView View() const {
    uint64_t h = v_ >> 48;
    if (h != 0) return LineView(inlineData(), static_cast<int64_t>(h & kSizeMask), 1 << ((h >> 13) & 3));
    if (v_ == 0) return {};
    const auto* r = rep();
    return LineView(r->data, r->size, r->width);
  }
  int64_t Size() const {
    uint64_t h = v_ >> 48;
    if (h != 0) return static_cast<int64_t>(h & kSizeMask);
    return v_ == 0 ? 0 : rep()->size;
  }

  // The same code points for another holder: storage the line borrows is
  // borrowed again (the holder keeps it alive), storage it owns is copied.
  Line Share() const;

  // Edits in place, for lines too long to copy on every key: a long line an
  // edit has built keeps spare room. False when the line cannot take the
  // change where it is (borrowed, short, no room, or too narrow a width).
  bool InsertInPlace(int64_t at, LineView piece);
  bool EraseInPlace(int64_t from, int64_t to);

  static constexpr int64_t kInline = 8191;

 private:
  struct longRep {
    const uint8_t* data;
    int64_t size;
    int64_t capacity;  // in code points; only owned data has room past size
    int width;
    bool owned;
  };
  static constexpr uint64_t kSizeMask = 0x1FFF;
  static constexpr uint64_t kOwned = 0x8000;

  static Line make(const uint8_t* data, int64_t size, int width, bool owned, int64_t capacity = 0);
  const uint8_t* inlineData() const {
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(v_ & 0xFFFFFFFFFFFFull));
  }
  const longRep* rep() const { return reinterpret_cast<const longRep*>(static_cast<uintptr_t>(v_)); }
  void release();

  // 0 for an empty line; else the top 16 bits are 0 for a pointer to a
  // longRep, or hold ownership (bit 15), log2 of the width (bits 13-14) and
  // the length (bits 0-12, never 0) over the data's address.
  uint64_t v_ = 0;
};

// The lines of a document in a gap buffer: indexing stays O(1), and line
// breaks typed or removed at one place move only the gap, not every line
// after it.
class LineArray {
 public:
  LineArray() = default;
  LineArray(LineArray&& o) noexcept : buf_(std::move(o.buf_)), gapStart_(o.gapStart_), gapLen_(o.gapLen_) {
    o.buf_.clear();
    o.gapStart_ = o.gapLen_ = 0;
  }
  LineArray& operator=(LineArray&& o) noexcept {
    buf_ = std::move(o.buf_);
    gapStart_ = o.gapStart_;
    gapLen_ = o.gapLen_;
    o.buf_.clear();
    o.gapStart_ = o.gapLen_ = 0;
    return *this;
  }

  size_t size() const { return buf_.size() - gapLen_; }
  bool empty() const { return size() == 0; }
  Line& operator[](size_t i) { return buf_[i < gapStart_ ? i : i + gapLen_]; }
  const Line& operator[](size_t i) const { return buf_[i < gapStart_ ? i : i + gapLen_]; }
  const Line& back() const { return (*this)[size() - 1]; }

  // Drops every line and its memory; room for n lines (and a spare gap).
  void reset(size_t n) {
    decltype(buf_)().swap(buf_);
    gapStart_ = gapLen_ = 0;
    buf_.reserve(n + n / 64 + 64);
  }
  // Drops every line; n empty lines to be assigned in place, by index.
  Line* resetFilled(size_t n) {
    decltype(buf_)().swap(buf_);
    gapStart_ = gapLen_ = 0;
    buf_.reserve(n + n / 64 + 64);
    buf_.resize(n);
    gapStart_ = n;
    return buf_.data();
  }
  void push_back(Line l) {
    moveGap(size());
    if (gapLen_ > 0) {
      buf_[gapStart_++] = std::move(l);
      --gapLen_;
    } else {
      buf_.push_back(std::move(l));
      gapStart_ = buf_.size();
    }
  }
  void emplace_back() { push_back(Line()); }
  void pop_back() { erase(size() - 1, size()); }

  // Moves fresh in before line pos.
  void insert(size_t pos, std::vector<Line>& fresh) {
    if (gapLen_ < fresh.size()) grow(fresh.size());
    moveGap(pos);
    for (Line& l : fresh) buf_[gapStart_++] = std::move(l);
    gapLen_ -= fresh.size();
  }
  // Removes lines [from, to).
  void erase(size_t from, size_t to) {
    moveGap(to);
    for (size_t i = from; i < to; ++i) buf_[i] = Line();
    gapStart_ = from;
    gapLen_ += to - from;
  }

  class const_iterator {
   public:
    const_iterator(const LineArray* a, size_t i) : a_(a), i_(i) {}
    const Line& operator*() const { return (*a_)[i_]; }
    const_iterator& operator++() { ++i_; return *this; }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const LineArray* a_;
    size_t i_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

 private:
  void moveGap(size_t pos) {
    if (gapLen_ == 0 || pos == gapStart_) {
      gapStart_ = pos;
      return;
    }
    auto b = buf_.begin();
    auto at = [](size_t i) { return static_cast<std::ptrdiff_t>(i); };
    if (pos < gapStart_) {
      std::move_backward(b + at(pos), b + at(gapStart_), b + at(gapStart_ + gapLen_));
    } else {
      std::move(b + at(gapStart_ + gapLen_), b + at(pos + gapLen_), b + at(gapStart_));
    }
    gapStart_ = pos;
  }
  void grow(size_t need) {
    size_t extra = need + size() / 64 + 64;
    moveGap(size());
    if (buf_.size() + extra > buf_.capacity()) buf_.reserve(buf_.size() + extra + size() / 16);
    buf_.resize(buf_.size() + extra);
    gapLen_ += extra;
  }

  std::vector<Line, sys::LargeAllocator<Line>> buf_;
  size_t gapStart_ = 0;
  size_t gapLen_ = 0;
};

// The storage width needed for a code point.
inline int WidthFor(char32_t r) { return r < 0x100 ? 1 : r < 0x10000 ? 2 : 4; }

// Appends the UTF-8 form of r.
void AppendRune(std::string& out, char32_t r);

// Decodes one code point of UTF-8 at s[i], advancing i; a byte that starts
// no valid sequence gives U+FFFD and advances by one.
char32_t DecodeRune(std::string_view s, size_t& i);

// Number of code points in valid UTF-8 text.
int64_t RuneCount(std::string_view s);

}  // namespace kiv::buffer
