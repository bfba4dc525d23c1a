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
#include <utility>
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

  // The code points as UTF-8, a kept byte (sys::IsRawByte) in the form
  // Line::FromUtf8 reads back as that byte: text moved within the editor
  // (undo, editing commands) keeps it.
  std::string Utf8() const;
  void AppendUtf8(std::string& out) const;
  // As valid UTF-8, a kept byte read as U+FFFD: for readers of the text
  // (the Markdown engine, search, the clipboard).
  void AppendText(std::string& out) const;
  // As a file holds them: a kept byte is written as itself.
  void AppendBytes(std::string& out) const;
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
  // A line owning the code points of UTF-8 text without line breaks, as
  // AppendUtf8 writes it; a byte that is not UTF-8 is kept (sys::RawByte).
  static Line FromUtf8(std::string_view text);
  // The same for a file's bytes, where the form AppendUtf8 gives a kept
  // byte is three bytes that are not UTF-8, each kept.
  static Line FromFileBytes(std::string_view text);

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
  template <bool kFileBytes>
  static Line fromUtf8(std::string_view text);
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

// Storage that a container leaves as it is when it grows: the loader writes
// every slot itself, and fresh pages are clear already.
template <class T>
struct UninitAllocator : sys::LargeAllocator<T> {
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

// The lines of a document in a gap buffer of 4-byte slots: indexing stays
// O(1), line breaks typed or removed at one place move only the gap, not
// every line after it, and a short ASCII line as loaded costs only its
// offset in the loaded text (its end is the next "\n", a "\r" before it
// left out). Any other line, and every line an edit touches, is a Line kept
// beside the slots.
class LineArray {
 public:
  // A slot with this bit holds the index of a Line.
  static constexpr uint32_t kOwned = 0x80000000u;
  static constexpr uint32_t kEmpty = kOwned - 1;
  // Returned by Loaded for a line that needs a Line.
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
  // Longest line kept as a slot: every look at one finds its end anew.
  static constexpr size_t kMaxLoaded = 512;

  LineArray() = default;
  LineArray(LineArray&& o) noexcept { take(o); }
  LineArray& operator=(LineArray&& o) noexcept {
    if (this != &o) take(o);
    return *this;
  }

  size_t size() const { return buf_.size() - gapLen_; }
  bool empty() const { return size() == 0; }
  LineView View(size_t i) const {
    uint32_t s = slot(i);
    return (s & kOwned) ? own_[s & ~kOwned].View() : loaded(s);
  }
  int64_t Size(size_t i) const { return View(i).size(); }
  // Line i for another holder: loaded text is borrowed again (the holder
  // keeps the loaded bytes alive), an edited line is copied.
  Line Share(size_t i) const {
    uint32_t s = slot(i);
    if (s & kOwned) return own_[s & ~kOwned].Share();
    LineView v = loaded(s);
    return v.size() == 0 ? Line() : Line::Borrow(v.Data(), v.size(), 1);
  }
  // Line i to be edited where it is; a line as loaded gets a Line first.
  Line& Edit(size_t i) {
    uint32_t& s = slotRef(i);
    if (!(s & kOwned)) {
      LineView v = loaded(s);
      s = adopt(Line::Borrow(v.Data(), v.size(), 1));
    }
    return own_[s & ~kOwned];
  }
  void Set(size_t i, Line l) {
    uint32_t& s = slotRef(i);
    if (s & kOwned) {
      own_[s & ~kOwned] = std::move(l);
    } else {
      s = adopt(std::move(l));
    }
  }

  // Loading: the slot of the ASCII line text[from, to), or kNoSlot when it
  // is too long or too far in for one.
  static uint32_t Loaded(size_t from, size_t to) {
    if (from == to) return kEmpty;
    return to - from <= kMaxLoaded && from < kEmpty ? static_cast<uint32_t>(from) : kNoSlot;
  }
  // Drops every line and its memory; text is what slots are offsets into,
  // and must outlive them. Room for n lines (and a spare gap).
  void reset(std::string_view text, size_t n);
  // As reset, with n lines whose slots the caller writes in place, each
  // kEmpty or a Loaded value (Set may replace them afterwards).
  uint32_t* resetFilled(std::string_view text, size_t n);
  void pushSlot(uint32_t s) {
    moveGap(size());
    if (gapLen_ > 0) {
      buf_[gapStart_++] = s;
      --gapLen_;
    } else {
      buf_.push_back(s);
      gapStart_ = buf_.size();
    }
  }
  void push_back(Line l) { pushSlot(adopt(std::move(l))); }
  void emplace_back() { pushSlot(kEmpty); }
  void pop_back() { erase(size() - 1, size()); }

  // Moves fresh in before line pos.
  void insert(size_t pos, std::vector<Line>& fresh) {
    if (gapLen_ < fresh.size()) grow(fresh.size());
    moveGap(pos);
    for (Line& l : fresh) buf_[gapStart_++] = adopt(std::move(l));
    gapLen_ -= fresh.size();
  }
  // Removes lines [from, to).
  void erase(size_t from, size_t to) {
    moveGap(to);
    for (size_t i = from; i < to; ++i) release(buf_[i]);
    gapStart_ = from;
    gapLen_ += to - from;
  }

  class const_iterator {
   public:
    const_iterator(const LineArray* a, size_t i) : a_(a), i_(i) {}
    LineView operator*() const { return a_->View(i_); }
    const_iterator& operator++() { ++i_; return *this; }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const LineArray* a_;
    size_t i_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

 private:
  uint32_t slot(size_t i) const { return buf_[i < gapStart_ ? i : i + gapLen_]; }
  uint32_t& slotRef(size_t i) { return buf_[i < gapStart_ ? i : i + gapLen_]; }
  LineView loaded(uint32_t s) const {
    if (s == kEmpty) return {};
    const char* p = text_ + s;
    const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end_ - p)));
    int64_t n = nl ? nl - p : end_ - p;
    if (nl && n > 0 && p[n - 1] == '\r') --n;
    return LineView(reinterpret_cast<const uint8_t*>(p), n, 1);
  }
  uint32_t adopt(Line l) {
    if (!free_.empty()) {
      uint32_t k = free_.back();
      free_.pop_back();
      own_[k] = std::move(l);
      return kOwned | k;
    }
    own_.push_back(std::move(l));
    return kOwned | static_cast<uint32_t>(own_.size() - 1);
  }
  void release(uint32_t s) {
    if (!(s & kOwned)) return;
    own_[s & ~kOwned] = Line();
    free_.push_back(s & ~kOwned);
  }
  void take(LineArray& o) noexcept;
  void moveGap(size_t pos) {
    if (gapLen_ == 0 || pos == gapStart_) {
      gapStart_ = pos;
      return;
    }
    uint32_t* b = buf_.data();
    if (pos < gapStart_) {
      std::memmove(b + pos + gapLen_, b + pos, (gapStart_ - pos) * sizeof *b);
    } else {
      std::memmove(b + gapStart_, b + gapStart_ + gapLen_, (pos - gapStart_) * sizeof *b);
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

  std::vector<uint32_t, UninitAllocator<uint32_t>> buf_;
  size_t gapStart_ = 0;
  size_t gapLen_ = 0;
  // The lines slots point to by index, and the indexes free for reuse.
  std::vector<Line, sys::LargeAllocator<Line>> own_;
  std::vector<uint32_t> free_;
  // The loaded text.
  const char* text_ = nullptr;
  const char* end_ = nullptr;
};

// The storage width needed for a code point.
inline int WidthFor(char32_t r) { return r < 0x100 ? 1 : r < 0x10000 ? 2 : 4; }

// Appends the UTF-8 form of r; a kept byte as LineView::AppendUtf8 does.
void AppendRune(std::string& out, char32_t r);

// Decodes one code point of UTF-8 at s[i], advancing i; a byte that starts
// no valid sequence is kept (sys::RawByte) and advances by one. The form
// AppendRune gives a kept byte reads back as that byte unless fileBytes.
char32_t DecodeRune(std::string_view s, size_t& i, bool fileBytes = false);

// Number of code points in UTF-8 text as AppendUtf8 writes it.
int64_t RuneCount(std::string_view s);

}  // namespace kiv::buffer
