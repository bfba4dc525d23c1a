#include "buffer/line.h"

#include "buffer/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace kiv::buffer {

namespace {

int maxWidth(LineView v) {
  if (v.Width() == 1) return 1;
  int w = 1;
  for (int64_t i = 0; i < v.size() && w < v.Width(); ++i) w = std::max(w, WidthFor(v[i]));
  return w;
}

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
  void* p = std::malloc(static_cast<size_t>(std::max<int64_t>(bytes, 1)));
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

}  // namespace

void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
    return;
  }
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(r), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

char32_t DecodeRune(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  size_t len = Utf8SeqLen(s, i);
  if (len == 0) {
    ++i;
    return 0xFFFD;
  }
  auto cont = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  char32_t r;
  if (len == 2) {
    r = (static_cast<char32_t>(b & 0x1F) << 6) | cont(1);
  } else if (len == 3) {
    r = (static_cast<char32_t>(b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  } else {
    r = (static_cast<char32_t>(b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
  }
  i += len;
  return r;
}

int64_t RuneCount(std::string_view s) {
  int64_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string LineView::Utf8() const {
  std::string out;
  AppendUtf8(out);
  return out;
}

void LineView::AppendUtf8(std::string& out) const {
  if (width_ == 1) {
    // Runs below 0x80 copy straight through.
    int64_t i = 0;
    while (i < size_) {
      int64_t j = i;
      while (j + 8 <= size_) {
        uint64_t w;
        std::memcpy(&w, data_ + j, 8);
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

std::u32string LineView::U32() const {
  std::u32string out(static_cast<size_t>(size_), U'\0');
  for (int64_t i = 0; i < size_; ++i) out[static_cast<size_t>(i)] = (*this)[i];
  return out;
}

void Line::release() {
  if (owned_) std::free(const_cast<uint8_t*>(data_));
  data_ = nullptr;
  owned_ = false;
}

Line Line::Borrow(const uint8_t* data, int64_t size, int width) {
  assert(size >= 0 && size <= UINT32_MAX);
  Line l;
  l.data_ = data;
  l.size_ = static_cast<uint32_t>(size);
  l.width_ = static_cast<uint8_t>(width);
  return l;
}

Line Line::Concat(std::initializer_list<LineView> parts) {
  int64_t size = 0;
  int width = 1;
  for (const LineView& p : parts) {
    size += p.size();
    width = std::max(width, maxWidth(p));
  }
  assert(size <= UINT32_MAX);
  Line l;
  if (size == 0) return l;
  uint8_t* dst = allocate(size * width);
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
  l.data_ = dst;
  l.size_ = static_cast<uint32_t>(size);
  l.width_ = static_cast<uint8_t>(width);
  l.owned_ = true;
  return l;
}

Line Line::FromUtf8(std::string_view text) {
  int64_t size = 0;
  int width = 1;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
    } else {
      width = std::max(width, WidthFor(DecodeRune(text, i)));
    }
    ++size;
  }
  Line l;
  if (size == 0) return l;
  uint8_t* dst = allocate(size * width);
  int64_t k = 0;
  for (size_t i = 0; i < text.size();) store(dst, width, k++, DecodeRune(text, i));
  l.data_ = dst;
  l.size_ = static_cast<uint32_t>(size);
  l.width_ = static_cast<uint8_t>(width);
  l.owned_ = true;
  return l;
}

}  // namespace kiv::buffer
