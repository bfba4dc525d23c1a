#include "sys/result.h"

#include <cerrno>
#include <cstring>

namespace kiv::sys {

bool Error::NotExist() const { return code_ == ENOENT || code_ == ENOTDIR; }

bool Error::Permission() const { return code_ == EACCES || code_ == EPERM; }

Error Wrap(std::string_view context, const Error& cause) {
  std::string msg(context);
  msg += ": ";
  msg += cause.Message();
  return Error(std::move(msg), cause.Code());
}

std::string ErrnoText(int code) {
  std::string text = std::strerror(code);
  // The C library capitalises its messages; ours are lower case. Only the
  // first letter changes, so "I/O error" keeps its acronym readable.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z') &&
      !(text.size() > 1 && text[1] == '/')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Error PathError(std::string_view op, std::string_view path, int code) {
  std::string msg(op);
  msg += ' ';
  msg += path;
  msg += ": ";
  msg += ErrnoText(code);
  return Error(std::move(msg), code);
}

}  // namespace kiv::sys
