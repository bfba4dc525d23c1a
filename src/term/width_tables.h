// The generated width tables (width_tables.cpp, written by tools/widthgen).
#pragma once

#include <cstddef>

namespace kiv::term::widthtables {

// An inclusive range of code points.
struct Range {
  char32_t lo, hi;
};

// Sorted by lo, not overlapping.
extern const Range kZeroWidth[];
extern const size_t kZeroWidthCount;
extern const Range kWide[];
extern const size_t kWideCount;

}  // namespace kiv::term::widthtables
