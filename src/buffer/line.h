// One line of a document: code points stored in the narrowest fixed width
// that holds the largest of them (1, 2 or 4 bytes), so a column is an O(1)
// index and ordinary text costs one byte per code point.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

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
    switch (width_) {
      case 1:
        return data_[i];
      case 2: {
        uint16_t v;
        std::memcpy(&v, data_ + 2 * i, 2);
        return v;
      }
      default: {
        uint32_t v;
        std::memcpy(&v, data_ + 4 * i, 4);
        return v;
      }
    }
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
    iterator(const LineView* v, int64_t i) : v_(v), i_(i) {}
    char32_t operator*() const { return (*v_)[i_]; }
    iterator& operator++() { ++i_; return *this; }
    iterator operator++(int) { auto t = *this; ++i_; return t; }
    iterator& operator--() { --i_; return *this; }
    iterator operator--(int) { auto t = *this; --i_; return t; }
    iterator& operator+=(difference_type n) { i_ += n; return *this; }
    iterator& operator-=(difference_type n) { i_ -= n; return *this; }
    iterator operator+(difference_type n) const { return iterator(v_, i_ + n); }
    iterator operator-(difference_type n) const { return iterator(v_, i_ - n); }
    difference_type operator-(const iterator& o) const { return i_ - o.i_; }
    char32_t operator[](difference_type n) const { return (*v_)[i_ + n]; }
    bool operator==(const iterator& o) const { return i_ == o.i_; }
    auto operator<=>(const iterator& o) const { return i_ <=> o.i_; }

   private:
    const LineView* v_ = nullptr;
    int64_t i_ = 0;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size_); }

  // The code points as UTF-8.
  std::string Utf8() const;
  void AppendUtf8(std::string& out) const;
  // As UTF-32, for callers that want a plain array.
  std::u32string U32() const;

 private:
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  int width_ = 1;
};

// Storage of one line (16 bytes). Either borrows its bytes from an arena the
// buffer keeps (lines as loaded) or owns them (lines rebuilt by an edit).
class Line {
 public:
  Line() = default;
  ~Line() { release(); }
  Line(Line&& o) noexcept : data_(o.data_), size_(o.size_), width_(o.width_), owned_(o.owned_) {
    o.data_ = nullptr;
    o.size_ = 0;
    o.owned_ = false;
  }
  Line& operator=(Line&& o) noexcept {
    if (this != &o) {
      release();
      data_ = o.data_;
      size_ = o.size_;
      width_ = o.width_;
      owned_ = o.owned_;
      o.data_ = nullptr;
      o.size_ = 0;
      o.owned_ = false;
    }
    return *this;
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // A line that borrows size code points of the given width from memory that
  // outlives it.
  static Line Borrow(const uint8_t* data, int64_t size, int width);
  // A line owning a copy of the concatenation of parts.
  static Line Concat(std::initializer_list<LineView> parts);
  // A line owning the code points of valid UTF-8 text without line breaks.
  static Line FromUtf8(std::string_view text);

  LineView View() const { return LineView(data_, size_, width_); }
  int64_t Size() const { return size_; }

 private:
  void release();

  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint8_t width_ = 1;
  bool owned_ = false;
};

// The storage width needed for a code point.
inline int WidthFor(char32_t r) { return r < 0x100 ? 1 : r < 0x10000 ? 2 : 4; }

// Appends the UTF-8 form of r.
void AppendRune(std::string& out, char32_t r);

// Decodes one code point of valid UTF-8 at s[i], advancing i.
char32_t DecodeRune(std::string_view s, size_t& i);

// Number of code points in valid UTF-8 text.
int64_t RuneCount(std::string_view s);

}  // namespace kiv::buffer
