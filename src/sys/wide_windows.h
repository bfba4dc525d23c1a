// UTF-8 to and from the UTF-16 the wide Windows calls take.
#pragma once

#include <windows.h>

#include <string>

namespace kiv::sys {

inline std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  // The first call, with no buffer, returns the length needed in UTF-16 units. The second call
  // fills a string of that length. Empty input returns at once because a zero length makes the
  // call fail.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

inline std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  // Same two-call pattern in the other direction: get the byte count first, then convert.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace kiv::sys
