// Error values for operations that can fail. Nothing throws across module
// boundaries: a failing operation returns an Error (or a Result holding one).
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace kiv::sys {

// A failure: a lower-case message without a final full stop, and the platform
// error number it came from (0 when none). Wrapping keeps the number so a
// caller can still ask what the root cause was ("%w" in the messages).
class Error {
 public:
  explicit Error(std::string message, int code = 0)
      : message_(std::move(message)), code_(code) {}

  const std::string& Message() const { return message_; }
  int Code() const { return code_; }

  // True when the root cause is a missing file or folder.
  bool NotExist() const;
  // True when the root cause is a refused permission.
  bool Permission() const;

 private:
  std::string message_;
  int code_;
};

// "context: cause", keeping the cause's error number.
Error Wrap(std::string_view context, const Error& cause);

// The platform's own message for an error number, lower case:
// "permission denied".
std::string ErrnoText(int code);

// A failed operation on a path, worded as "op path: cause", e.g.
// "open /tmp/x: no such file or directory".
Error PathError(std::string_view op, std::string_view path, int code);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { assert(!ok()); return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { assert(failed_); return err_; }

 private:
  Error err_{""};
  bool failed_ = false;
};

using Status = Result<void>;

inline Status Ok() { return {}; }

}  // namespace kiv::sys
