// Quoting for messages ("%q").
#pragma once

#include <string>
#include <string_view>

namespace kiv::sys {

// s in double quotes with backslash escapes: \" and \\, \a \b \f \n \r \t \v,
// \xNN for other control bytes and invalid UTF-8, \uXXXX or \UXXXXXXXX for
// other unprintable code points; printable Unicode is kept as it is.
std::string Quote(std::string_view s);

}  // namespace kiv::sys
