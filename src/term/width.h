// Display widths of code points.
#pragma once

#include <string>
#include <string_view>

namespace kiv::term {

// Cells a code point takes on screen when it stands alone: 0 for combining
// marks and variation selectors, 2 for East Asian wide characters and emoji
// shown as pictures, the width of its mark for a code point shown as one,
// otherwise 1.
int RuneWidth(char32_t r);

// Code points a terminal would not show, or would obey (controls, bidi
// overrides, zero-width and tag characters), are never sent: the screen
// shows a mark in their place, in reverse video. C0 controls and DEL in caret
// notation ("^A", "^?"), C1 controls and invisible format characters as
// their hexadecimal number ("<85>", "<202e>", "<e0041>"), and a byte of a
// file that is not UTF-8 (sys::IsRawByte) as its value in upper case ("<E9>").
bool HasMark(char32_t r);
std::string Mark(char32_t r);

// text with a mark in place of every code point that has one (a joiner or
// tag inside an emoji sequence stays): for places without styles, such as
// the window title.
std::string Printable(std::string_view text);

// Display width of UTF-8 text, counted by grapheme cluster (invalid bytes
// count as U+FFFD).
int StringWidth(std::string_view text);

// text cut to at most width cells, ending in tail when it had to be cut. The
// result can be wider than width when tail alone is.
std::string Truncate(std::string_view text, int width, std::string_view tail);

}  // namespace kiv::term
