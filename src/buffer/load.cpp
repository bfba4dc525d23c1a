// Turning a file's bytes into lines. The bytes stay where they were read and
// lines of plain ASCII borrow them, so the common case copies nothing; the
// scan looks at 64 bytes per step and only lines holding something other
// than ASCII (or a "\r") are decoded one by one.
#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/text.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KIV_SSE2 1
#endif

namespace kiv::buffer {

namespace {

bool hasBOM(std::string_view s) { return s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF"; }

// Bit i of nl is set when byte i of the 64 at p is "\n"; of special when it
// is "\r" or not ASCII.
inline void masks64(const char* p, uint64_t& nl, uint64_t& special) {
#ifdef KIV_SSE2
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  nl = special = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    auto n = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    auto s = static_cast<uint32_t>(_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    nl |= static_cast<uint64_t>(n) << (16 * k);
    special |= static_cast<uint64_t>(s) << (16 * k);
  }
#else
  nl = special = 0;
  for (int i = 0; i < 64; ++i) {
    auto c = static_cast<unsigned char>(p[i]);
    nl |= static_cast<uint64_t>(c == '\n') << i;
    special |= static_cast<uint64_t>(c == '\r' || c >= 0x80) << i;
  }
#endif
}

// Number of "\n" in text.
size_t countNewlines(std::string_view text) {
  size_t lf = 0;
  const char* p = text.data();
  const char* end = p + text.size();
#ifdef KIV_SSE2
  // Each byte lane counts down its matches for at most 255 steps, then the
  // lanes are summed; two accumulators keep two loads in flight.
  const __m128i nl = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  auto sum = [&](__m128i acc) {
    __m128i s = _mm_sad_epu8(acc, zero);
    return static_cast<size_t>(_mm_cvtsi128_si32(s)) + static_cast<size_t>(_mm_extract_epi16(s, 4));
  };
  while (end - p >= 32) {
    __m128i acc0 = zero, acc1 = zero;
    for (int k = 0; k < 255 && end - p >= 32; ++k, p += 32) {
      __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      acc0 = _mm_sub_epi8(acc0, _mm_cmpeq_epi8(v0, nl));
      acc1 = _mm_sub_epi8(acc1, _mm_cmpeq_epi8(v1, nl));
    }
    lf += sum(acc0) + sum(acc1);
  }
#endif
  for (; p < end; ++p) lf += *p == '\n';
  return lf;
}

// Line [i, stop) of text holds a "\r" or bytes that are not ASCII: a lone
// "\r" breaks the line too and "\r\n" is one break. Sets invalid when some
// bytes are not UTF-8 (each is kept as itself).
template <class Sink>
void addSpecialLine(std::string_view text, size_t i, size_t stop, bool atNewline, int64_t& crlf, bool& invalid,
                    Sink& sink) {
  const char* s = text.data();
  if (atNewline && stop > i && s[stop - 1] == '\r') {
    // The usual line of a file with "\r\n" breaks: plain ASCII before them.
    size_t k = i;
    while (k < stop - 1 && static_cast<unsigned char>(s[k]) < 0x80 && s[k] != '\r') ++k;
    if (k == stop - 1) {
      ++crlf;
      sink(i, stop - 1);
      return;
    }
  }
  std::string_view line = text.substr(i, stop - i);
  if (FirstInvalid(line) != line.size()) invalid = true;
  size_t start = i;
  for (const char* cr; (cr = static_cast<const char*>(std::memchr(s + start, '\r', stop - start)));) {
    auto k = static_cast<size_t>(cr - s);
    sink(Line::FromFileBytes(text.substr(start, k - start)));
    start = k + 1;
  }
  if (atNewline && start == stop && stop > i && s[stop - 1] == '\r') {
    ++crlf;
  } else {
    sink(Line::FromFileBytes(text.substr(start, stop - start)));
  }
}

// Hands the lines of text[from, to) to sink, from being a line's start and
// to just past a "\n" unless last (then the piece after the last break is a
// line too): a line of plain ASCII as its bounds in text, any other as a
// Line. Counts the breaks; sets invalid when some bytes are not UTF-8.
template <class Sink>
void scanLines(std::string_view text, size_t from, size_t to, bool last, Sink&& sink, int64_t& lf, int64_t& crlf,
               bool& invalid) {
  const char* s = text.data();
  size_t lineStart = from;
  bool special = false;  // the current line holds a special byte before this block
  auto emit = [&](size_t stop, bool hasSpecial, bool atNewline) {
    if (!hasSpecial) {
      sink(lineStart, stop);
    } else {
      addSpecialLine(text, lineStart, stop, atNewline, crlf, invalid, sink);
    }
  };
  char tail[64];
  for (size_t b = from; b < to; b += 64) {
    uint64_t nl, sp;
    if (b + 64 <= to) {
      masks64(s + b, nl, sp);
    } else {
      // The last bytes, padded with zeros that are neither breaks nor special.
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, s + b, to - b);
      masks64(tail, nl, sp);
    }
    if (!special && sp == 0) {
      // The usual block: plain ASCII, so every line ending in it is plain.
      lf += std::popcount(nl);
      for (; nl; nl &= nl - 1) {
        size_t stop = b + static_cast<size_t>(std::countr_zero(nl));
        sink(lineStart, stop);
        lineStart = stop + 1;
      }
      continue;
    }
    while (nl) {
      int k = std::countr_zero(nl);
      uint64_t below = (uint64_t{1} << k) - 1;
      emit(b + static_cast<size_t>(k), special || (sp & below) != 0, true);
      ++lf;
      lineStart = b + static_cast<size_t>(k) + 1;
      special = false;
      sp &= k == 63 ? 0 : ~((uint64_t{2} << k) - 1);
      nl &= nl - 1;
    }
    special = special || sp != 0;
  }
  if (last) emit(to, special, false);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

Line borrow(std::string_view text, size_t from, size_t to) {
  return Line::Borrow(reinterpret_cast<const uint8_t*>(text.data() + from), static_cast<int64_t>(to - from), 1);
}

// Where one of two threads puts the lines of its half: slots written in
// place, and the few lines that need a Line of their own kept aside until
// both threads are done.
// A lone "\r" makes one line more than the "\n" counted, which would run
// into the other half's lines: the half stops writing at its limit and
// says so.
struct HalfSink {
  std::string_view text;
  uint32_t* out;
  size_t at;
  size_t limit;
  std::vector<std::pair<size_t, Line>> owned;
  bool overflow = false;

  void operator()(size_t from, size_t to) {
    if (full()) return;
    uint32_t slot = LineArray::Loaded(from, to);
    if (slot == LineArray::kNoSlot) {
      owned.emplace_back(at, borrow(text, from, to));
      slot = LineArray::kEmpty;
    }
    out[at++] = slot;
  }
  void operator()(Line l) {
    if (full()) return;
    owned.emplace_back(at, std::move(l));
    out[at++] = LineArray::kEmpty;
  }
  bool full() {
    overflow = overflow || at == limit;
    return overflow;
  }
};

// Below this a second thread costs more than it saves.
constexpr size_t kSplitScan = size_t{16} << 20;

}  // namespace

void Buffer::setText(std::string_view text) {
  const size_t n = text.size();
  int64_t lf = 0, crlf = 0;
  bool invalid = false;
  // A large text is scanned in two halves on two threads, each writing its
  // lines to their final places, which the count of "\n" in the first half
  // tells; a lone "\r" (a break the count misses) sends it back to one.
  const char* mid = n >= kSplitScan ? static_cast<const char*>(std::memchr(text.data() + n / 2, '\n', n - n / 2)) : nullptr;
  if (mid) {
    const auto split = static_cast<size_t>(mid - text.data()) + 1;
    size_t lf1 = 0, lf2 = 0;
    std::thread counter([&] { lf2 = countNewlines(text.substr(split)); });
    lf1 = countNewlines(text.substr(0, split));
    counter.join();
    uint32_t* out = lines_.resetFilled(text, lf1 + lf2 + 1);
    HalfSink half1{text, out, 0, lf1, {}}, half2{text, out, lf1, lf1 + lf2 + 1, {}};
    int64_t lf2Seen = 0, crlf2 = 0;
    bool invalid2 = false;
    std::exception_ptr failed;
    std::thread second([&] {
      try {
        scanLines(text, split, n, true, half2, lf2Seen, crlf2, invalid2);
      } catch (...) {
        failed = std::current_exception();
      }
    });
    try {
      scanLines(text, 0, split, false, half1, lf, crlf, invalid);
    } catch (...) {
      second.join();
      throw;
    }
    second.join();
    if (failed) std::rethrow_exception(failed);
    invalid = invalid || invalid2;
    if (half1.overflow || half2.overflow || half1.at != half1.limit || half2.at != half2.limit) {
      lf = crlf = 0;
      invalid = false;
      mid = nullptr;
    } else {
      lf += lf2Seen;
      crlf += crlf2;
      for (HalfSink* h : {&half1, &half2}) {
        for (auto& [i, l] : h->owned) lines_.Set(i, std::move(l));
      }
    }
  }
  if (!mid) {
    lines_.reset(text, countNewlines(text) + 1);
    auto sink = Overloaded{[&](size_t from, size_t to) {
                             uint32_t slot = LineArray::Loaded(from, to);
                             if (slot == LineArray::kNoSlot) {
                               lines_.push_back(borrow(text, from, to));
                             } else {
                               lines_.pushSlot(slot);
                             }
                           },
                           [&](Line l) { lines_.push_back(std::move(l)); }};
    scanLines(text, 0, n, true, sink, lf, crlf, invalid);
  }
  InvalidBytes = invalid;
  int64_t bare = lf - crlf;
  LineEnding = bare < crlf ? "\r\n" : bare == 0 ? DefaultLineEnding : "\n";
  // A trailing break leaves an empty last piece: that is the final newline.
  FinalNewline = lines_.size() >= 2 && lines_.Size(lines_.size() - 1) == 0;
  if (FinalNewline) lines_.pop_back();
  if (lines_.empty()) lines_.emplace_back();
}

void Buffer::decode(sys::Block data) {
  ++version_;
  lastChange_ = {};
  markDirty(0);
  size_t skip = 0;
  if (hasBOM(data.View())) {
    HasBOM = true;
    skip = 3;
  }
  arena_ = std::move(data);
  setText(arena_.View().substr(skip));
}

}  // namespace kiv::buffer
