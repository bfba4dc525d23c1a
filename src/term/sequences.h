// The fixed control sequences the terminal writes on the way in and out.
#pragma once

#include <string_view>

namespace kiv::term::seq {

// Alternate screen on, cursor hidden, bracketed paste on, focus reports on.
inline constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?2004h\x1b[?1004h";
// Focus reports off, bracketed paste off, cursor shown, attributes reset,
// alternate screen off.
inline constexpr std::string_view kLeave = "\x1b[?1004l\x1b[?2004l\x1b[?25h\x1b[0m\x1b[?1049l";
// Clicks and drags in SGR form; motion with no button held (hover) only
// while asked for, so a pointer moving over text sends nothing. Off turns
// hover off too, whatever was asked.
inline constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
inline constexpr std::string_view kMouseHoverOn = "\x1b[?1003h";
inline constexpr std::string_view kMouseHoverOff = "\x1b[?1003l";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// The window title kept on the terminal's title stack while we set ours,
// and put back on the way out (terminals without the stack ignore both).
inline constexpr std::string_view kTitlePush = "\x1b[22;0t";
inline constexpr std::string_view kTitlePop = "\x1b[23;0t";
// The user's own cursor shape back.
inline constexpr std::string_view kShapeReset = "\x1b[0 q";

}  // namespace kiv::term::seq
