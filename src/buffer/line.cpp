/*
 * Builds and frees line storage and converts it back to bytes. Text or pieces become a Line stored
 * in the narrowest width that holds every code point, either packed into one word or behind a
 * separate record. The LineView writers differ only in how a kept byte comes out: as the three
 * bytes DecodeRune reads back, as U+FFFD, or as the byte itself. Long owned lines take their
 * memory from the large allocator, and Concat leaves spare room in it that InsertInPlace can fill.
 * LineArray's reset and take handle the slots, owned Lines and free indexes together.
 */
#include "buffer/line.h"

#include "buffer/text.h"
#include "sys/runes.h"
#include "sys/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace kiv::buffer {

namespace {

// A view's stored width is an upper bound, so the scan stops once it is reached. A width-4 view
// holding only ASCII gives 1, which lets Concat store the result narrower.
int maxWidth(LineView v) {
  if (v.Width() == 1) return 1;
  int w = 1;
  for (int64_t i = 0; i < v.size() && w < v.Width(); ++i) w = std::max(w, WidthFor(v[i]));
  return w;
}

// Truncates r to the width, so the caller must pick a width of at least WidthFor(r). memcpy avoids
// unaligned stores.
void store(uint8_t* dst, int width, int64_t i, char32_t r) {
  switch (width) {
    case 1:
      dst[i] = static_cast<uint8_t>(r);
      break;
    case 2: {
      auto v = static_cast<uint16_t>(r);
      std::memcpy(dst + 2 * i, &v, 2);
      break;
    }
    default: {
      auto v = static_cast<uint32_t>(r);
      std::memcpy(dst + 4 * i, &v, 4);
      break;
    }
  }
}

uint8_t* allocate(int64_t bytes) {
  // At least one byte, so a zero-size request still gets a pointer that free releases; failure
  // throws rather than returning null.
  void* p = std::malloc(static_cast<size_t>(std::max<int64_t>(bytes, 1)));
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

// Storage for a line longer than an inline one holds, through the large
// allocator: a fresh multi-megabyte block would otherwise be mapped and
// cleared page by page on every key.
uint8_t* allocateLong(int64_t bytes) {
  void* p = sys::AllocLarge(static_cast<size_t>(bytes));
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

}  // namespace

void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
    return;
  }
  // utf8proc writes a surrogate as three bytes too; this keeps the form
  // DecodeRune reads back from depending on that.
  if (sys::IsRawByte(r)) {
    // The low twelve bits go into two continuation bytes after 0xED; DecodeRune rebuilds the code
    // point from them over 0xD000.
    out += static_cast<char>(0xED);
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
    return;
  }
  utf8proc_uint8_t buf[4];
  // Writes one to four bytes and returns the count appended.
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(r), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

char32_t DecodeRune(std::string_view s, size_t& i, bool fileBytes) {
  auto b = static_cast<unsigned char>(s[i]);
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // Needs three bytes left (i + 2 < size) before reading the kept-byte form; with fileBytes the
  // sequence falls through and is treated as ordinary input.
  if (!fileBytes && b == 0xED && i + 2 < s.size() && (at(1) == 0xB2 || at(1) == 0xB3) && (at(2) & 0xC0) == 0x80) {
    auto r = static_cast<char32_t>(0xD000 | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F));
    i += 3;
    return r;
  }
  // An invalid byte is the only thing the shared decoder steps over alone
  // above ASCII: it is kept as itself rather than read as U+FFFD.
  const size_t from = i;
  // For a lone byte such as 0xFF, i moves by exactly one and b is at least 0x80, so RawByte(0xFF)
  // is returned.
  const char32_t r = sys::DecodeUtf8(s, i);
  return b >= 0x80 && i == from + 1 ? sys::RawByte(b) : r;
}

int64_t RuneCount(std::string_view s) {
  int64_t n = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx): "é" as C3 A9 counts 1, and the
  // three-byte form of a kept byte counts 1.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string LineView::Utf8() const {
  std::string out;
  AppendUtf8(out);
  return out;
}

void LineView::AppendUtf8(std::string& out) const {
  // With width 1 every code point is below 0x100. For "ab\xE9", "ab" is appended in one call and
  // 0xE9 is then encoded as two UTF-8 bytes.
  if (width_ == 1) {
    // Runs below 0x80 copy straight through.
    int64_t i = 0;
    while (i < size_) {
      int64_t j = i;
      while (j + 8 <= size_) {
        uint64_t w;
        std::memcpy(&w, data_ + j, 8);
        // Any set top bit ends the eight-byte step; the byte loop below finds the exact spot.
        if (w & 0x8080808080808080ull) break;
        j += 8;
      }
      while (j < size_ && data_[j] < 0x80) ++j;
      out.append(reinterpret_cast<const char*>(data_ + i), static_cast<size_t>(j - i));
      if (j < size_) {
        AppendRune(out, data_[j]);
        ++j;
      }
      i = j;
    }
    return;
  }
  for (int64_t i = 0; i < size_; ++i) AppendRune(out, (*this)[i]);
}

void LineView::AppendText(std::string& out) const {
  // Only a line of two bytes a code point or more can hold a kept byte.
  if (width_ == 1) return AppendUtf8(out);
  for (int64_t i = 0; i < size_; ++i) AppendRune(out, sys::TextRune((*this)[i]));
}

void LineView::AppendBytes(std::string& out) const {
  // Width 1 holds no kept byte, so the plain UTF-8 form is already the file's bytes.
  if (width_ == 1) return AppendUtf8(out);
  for (int64_t i = 0; i < size_; ++i) {
    char32_t r = (*this)[i];
    if (sys::IsRawByte(r)) {
      out += static_cast<char>(sys::RawByteValue(r));
    } else {
      AppendRune(out, r);
    }
  }
}

std::u32string LineView::U32() const {
  std::u32string out(static_cast<size_t>(size_), U'\0');
  for (int64_t i = 0; i < size_; ++i) out[static_cast<size_t>(i)] = (*this)[i];
  return out;
}

void Line::release() {
  // Nonzero top bits mean the packed form, whose data is freed only when the owned bit is set.
  // Otherwise the record's data, if owned, goes back with the byte size allocateLong was given,
  // and the record itself is deleted.
  uint64_t h = v_ >> 48;
  if (h != 0) {
    if (h & kOwned) std::free(const_cast<uint8_t*>(inlineData()));
  } else {
    const longRep* r = rep();
    if (r->owned) sys::FreeLarge(const_cast<uint8_t*>(r->data), static_cast<size_t>(r->capacity * r->width));
    delete r;
  }
  // Cleared so the destructor or a later move does not release the storage twice.
  v_ = 0;
}

void LineArray::reset(std::string_view text, size_t n) {
  // Swapping with empty vectors gives their memory back, which clear would keep.
  decltype(buf_)().swap(buf_);
  decltype(own_)().swap(own_);
  decltype(free_)().swap(free_);
  gapStart_ = gapLen_ = 0;
  text_ = text.data();
  end_ = text.data() + text.size();
  // Leaves spare room for a gap: 6400 lines reserve 6400 + 100 + 64 = 6564 slots.
  buf_.reserve(n + n / 64 + 64);
}

uint32_t* LineArray::resetFilled(std::string_view text, size_t n) {
  reset(text, n);
  // UninitAllocator leaves these slots unwritten; the caller must fill all n. The gap is empty and
  // sits at the end.
  buf_.resize(n);
  gapStart_ = n;
  return buf_.data();
}

void LineArray::take(LineArray& o) noexcept {
  buf_ = std::move(o.buf_);
  own_ = std::move(o.own_);
  free_ = std::move(o.free_);
  gapStart_ = o.gapStart_;
  gapLen_ = o.gapLen_;
  text_ = o.text_;
  end_ = o.end_;
  // The source is left empty but usable, with no slots or Lines of its own.
  o.buf_.clear();
  o.own_.clear();
  o.free_.clear();
  o.gapStart_ = o.gapLen_ = 0;
}

Line Line::make(const uint8_t* data, int64_t size, int width, bool owned, int64_t capacity) {
  assert(size >= 0 && (width == 1 || width == 2 || width == 4));
  Line l;
  if (size == 0 && !owned) return l;
  auto addr = reinterpret_cast<uintptr_t>(data);
  // The packed form needs no spare capacity, at most kInline code points and an address that fits
  // in 48 bits. The width goes in as its log2 (1→0, 2→1, 4→2), which View turns back with a shift.
  if (capacity == 0 && size <= kInline && (static_cast<uint64_t>(addr) >> 48) == 0) {
    if (size == 0) {
      std::free(const_cast<uint8_t*>(data));
      return l;
    }
    uint64_t h = static_cast<uint64_t>(size) | (static_cast<uint64_t>(width == 1 ? 0 : width == 2 ? 1 : 2) << 13) |
                 (owned ? kOwned : 0);
    l.v_ = (h << 48) | static_cast<uint64_t>(addr);
    return l;
  }
  if (owned && capacity == 0) {
    // Owned data of an inline size at an address that does not fit: move it
    // to storage a longRep releases.
    uint8_t* moved = allocateLong(std::max<int64_t>(size, 1) * width);
    std::memcpy(moved, data, static_cast<size_t>(size * width));
    std::free(const_cast<uint8_t*>(data));
    data = moved;
    capacity = std::max<int64_t>(size, 1);
  }
  // Each Line deletes its own record. The pointer's top 16 bits must be zero so release and View
  // can tell it from the packed form.
  auto* r = new longRep{data, size, capacity, width, owned};
  l.v_ = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(r));
  assert(l.v_ >> 48 == 0 && l.v_ != 0);
  return l;
}

Line Line::Share() const {
  uint64_t h = v_ >> 48;
  if (v_ == 0) return Line();
  // A borrowed packed word can be copied as it is. A borrowed record gets a fresh record over the
  // same data, and owned data is copied through Concat, which may also narrow its width.
  if (h != 0 && !(h & kOwned)) {
    Line l;
    l.v_ = v_;
    return l;
  }
  LineView v = View();
  if (h == 0 && !rep()->owned) return make(v.Data(), v.size(), v.Width(), false);
  return Concat({v});
}

Line Line::Concat(std::initializer_list<LineView> parts) {
  int64_t size = 0;
  int width = 1;
  for (const LineView& p : parts) {
    size += p.size();
    width = std::max(width, maxWidth(p));
  }
  if (size == 0) return Line();
  // A long line is likely edited again where it is: leave room to grow.
  int64_t capacity = size > kInline ? size + size / 16 + 256 : 0;
  uint8_t* dst = capacity ? allocateLong(capacity * width) : allocate(size * width);
  int64_t at = 0;
  for (const LineView& p : parts) {
    if (p.empty()) continue;
    if (p.Width() == width) {
      std::memcpy(dst + at * width, p.Data(), static_cast<size_t>(p.size() * width));
    } else {
      for (int64_t i = 0; i < p.size(); ++i) store(dst, width, at + i, p[i]);
    }
    at += p.size();
  }
  return make(dst, size, width, true, capacity);
}

template <bool kFileBytes>
Line Line::fromUtf8(std::string_view text) {
  // Runs of ASCII, the bulk of most text, are counted and widened eight
  // bytes at a time.
  auto ascii8 = [&](size_t i) {
    if (i + 8 > text.size()) return false;
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    return (w & 0x8080808080808080ull) == 0;
  };
  int64_t size = 0;
  int width = 1;
  // The first pass only counts code points and finds the widest one. The second pass below stores
  // them once the size and width are known.
  for (size_t i = 0; i < text.size();) {
    if (ascii8(i)) {
      i += 8;
      size += 8;
      continue;
    }
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
    } else {
      width = std::max(width, WidthFor(DecodeRune(text, i, kFileBytes)));
    }
    ++size;
  }
  if (size == 0) return Line();
  // No spare room here, unlike Concat, so InsertInPlace refuses any non-empty piece on a long line
  // built this way.
  int64_t capacity = size > kInline ? size : 0;
  uint8_t* dst = capacity ? allocateLong(capacity * width) : allocate(size * width);
  int64_t k = 0;
  for (size_t i = 0; i < text.size();) {
    if (ascii8(i)) {
      for (int j = 0; j < 8; ++j) store(dst, width, k + j, static_cast<unsigned char>(text[i + static_cast<size_t>(j)]));
      i += 8;
      k += 8;
      continue;
    }
    store(dst, width, k++, DecodeRune(text, i, kFileBytes));
  }
  return make(dst, size, width, true, capacity);
}

Line Line::FromUtf8(std::string_view text) { return fromUtf8<false>(text); }
Line Line::FromFileBytes(std::string_view text) { return fromUtf8<true>(text); }

bool Line::InsertInPlace(int64_t at, LineView piece) {
  // Only a record (top bits zero, word nonzero) that owns its data, has room and is wide enough is
  // edited.
  if (v_ == 0 || (v_ >> 48) != 0) return false;
  auto* r = const_cast<longRep*>(rep());
  if (!r->owned || r->size + piece.size() > r->capacity || maxWidth(piece) > r->width) return false;
  assert(at >= 0 && at <= r->size);
  auto* d = const_cast<uint8_t*>(r->data);
  const int w = r->width;
  // The tail moves right before the piece is written. Inserting 5 at 100 into 10000 code points
  // shifts 9900 of them.
  std::memmove(d + (at + piece.size()) * w, d + at * w, static_cast<size_t>((r->size - at) * w));
  if (piece.Width() == w) {
    if (!piece.empty()) std::memcpy(d + at * w, piece.Data(), static_cast<size_t>(piece.size() * w));
  } else {
    for (int64_t i = 0; i < piece.size(); ++i) store(d, w, at + i, piece[i]);
  }
  r->size += piece.size();
  return true;
}

bool Line::EraseInPlace(int64_t from, int64_t to) {
  if (v_ == 0 || (v_ >> 48) != 0) return false;
  auto* r = const_cast<longRep*>(rep());
  if (!r->owned) return false;
  assert(0 <= from && from <= to && to <= r->size);
  auto* d = const_cast<uint8_t*>(r->data);
  const int w = r->width;
  // Capacity is kept, so a later insert can reuse the freed room.
  std::memmove(d + from * w, d + to * w, static_cast<size_t>((r->size - to) * w));
  r->size -= to - from;
  return true;
}

}  // namespace kiv::buffer
