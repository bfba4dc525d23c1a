#include "sys/quote.h"

#include <utf8proc.h>

#include <cstdio>

namespace kiv::sys {

namespace {

bool printable(utf8proc_int32_t cp) {
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

// buf fits the longest result, \U with eight hex digits plus the terminator, which is 11 bytes.
void hex(std::string& out, const char* fmt, unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, fmt, v);
  out += buf;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // For example, a lone byte 0xff gives \xff and the loop moves on by one byte.
    if (n <= 0) {
      hex(out, "\\x%02x", *p);
      ++p;
      --left;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (printable(cp)) {
          // Copies the source bytes rather than re-encoding cp, so printable text comes out
          // exactly as it went in.
          out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        } else if (cp < 0x20 || cp == 0x7f) {
          hex(out, "\\x%02x", static_cast<unsigned>(cp));
        } else if (cp < 0x10000) {
          hex(out, "\\u%04x", static_cast<unsigned>(cp));
        } else {
          hex(out, "\\U%08x", static_cast<unsigned>(cp));
        }
    }
    p += n;
    left -= n;
  }
  out += '"';
  return out;
}

}  // namespace kiv::sys
