/*
 * Reads and writes the Windows clipboard as UTF-16 text, with the user32 and kernel32 functions
 * looked up once at run time and shared through api(). Copying converts UTF-8 to UTF-16, fills a
 * movable global block, then opens, empties and sets the clipboard. Pasting opens it, takes the
 * text up to the first zero or the cap, and converts it back. Opening retries briefly because
 * another program may hold the clipboard. Failures become an error status, which the two entry
 * points at the end turn into silence or an empty optional.
 */
#include "sys/clipboard_system.h"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "sys/result.h"

namespace kiv::sys {

namespace {

constexpr UINT kUnicodeText = 13;  // CF_UNICODETEXT
constexpr SIZE_T kPasteCap = SIZE_T{64} << 20;  // UTF-16 units

// The clipboard functions, reached by name so nothing is linked at build time.
struct Api {
  BOOL(WINAPI* OpenClipboard)(HWND) = nullptr;
  BOOL(WINAPI* CloseClipboard)() = nullptr;
  BOOL(WINAPI* EmptyClipboard)() = nullptr;
  HANDLE(WINAPI* GetClipboardData)(UINT) = nullptr;
  HANDLE(WINAPI* SetClipboardData)(UINT, HANDLE) = nullptr;
  HGLOBAL(WINAPI* GlobalAlloc)(UINT, SIZE_T) = nullptr;
  HGLOBAL(WINAPI* GlobalFree)(HGLOBAL) = nullptr;
  LPVOID(WINAPI* GlobalLock)(HGLOBAL) = nullptr;
  BOOL(WINAPI* GlobalUnlock)(HGLOBAL) = nullptr;
  SIZE_T(WINAPI* GlobalSize)(HGLOBAL) = nullptr;
  // True only when all ten pointers above were found; openClipboard refuses to go on otherwise.
  bool ok = false;
};

template <class F>
void load(HMODULE lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

const Api& api() {
  // Built once on first use; a static local's initialisation is thread-safe, so concurrent first
  // calls share one lookup.
  static const Api a = [] {
    Api a;
    HMODULE user = LoadLibraryW(L"user32.dll");
    HMODULE kernel = LoadLibraryW(L"kernel32.dll");
    if (!user || !kernel) return a;
    load(user, "OpenClipboard", a.OpenClipboard);
    load(user, "CloseClipboard", a.CloseClipboard);
    load(user, "EmptyClipboard", a.EmptyClipboard);
    load(user, "GetClipboardData", a.GetClipboardData);
    load(user, "SetClipboardData", a.SetClipboardData);
    load(kernel, "GlobalAlloc", a.GlobalAlloc);
    load(kernel, "GlobalFree", a.GlobalFree);
    load(kernel, "GlobalLock", a.GlobalLock);
    load(kernel, "GlobalUnlock", a.GlobalUnlock);
    load(kernel, "GlobalSize", a.GlobalSize);
    a.ok = a.OpenClipboard && a.CloseClipboard && a.EmptyClipboard && a.GetClipboardData &&
           a.SetClipboardData && a.GlobalAlloc && a.GlobalFree && a.GlobalLock && a.GlobalUnlock && a.GlobalSize;
    return a;
  }();
  return a;
}

Status openClipboard() {
  const Api& a = api();
  if (!a.ok) return Error("clipboard is not available");
  // Another program may hold the clipboard for a moment: twelve tries 10 ms apart wait about 120
  // ms before giving up.
  for (int attempt = 0; attempt < 12; ++attempt) {
    if (a.OpenClipboard(nullptr)) return Ok();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Error("clipboard is busy");
}

std::optional<std::wstring> toUTF16(std::string_view s) {
  // A zero would cut the text short, since the clipboard's text is read only up to the first zero.
  if (s.find('\0') != std::string_view::npos) return std::nullopt;
  if (s.empty()) return std::wstring();
  // The first call only measures; the second fills a string of exactly that many units.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string toUTF8(const wchar_t* w, size_t n) {
  if (n == 0) return {};
  // Without WC_ERR_INVALID_CHARS unpaired surrogates become U+FFFD.
  int len = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), s.data(), len, nullptr, nullptr);
  return s;
}

Status setClipboard(const std::wstring& w) {
  const Api& a = api();
  // The block is made ready before the clipboard is opened and emptied, so
  // a failure here leaves the user's clipboard as it was.
  SIZE_T bytes = (w.size() + 1) * sizeof(wchar_t);
  // The size counts the terminating zero: "ab" takes 3 units, 6 bytes, and the memcpy below copies
  // that zero too.
  HGLOBAL block = a.GlobalAlloc ? a.GlobalAlloc(GMEM_MOVEABLE, bytes) : nullptr;
  if (!block) return Error("cannot allocate clipboard memory");
  void* p = a.GlobalLock(block);
  if (!p) {
    a.GlobalFree(block);
    return Error("cannot lock clipboard memory");
  }
  std::memcpy(p, w.c_str(), bytes);
  a.GlobalUnlock(block);
  if (auto st = openClipboard(); !st) {
    a.GlobalFree(block);
    return st;
  }
  a.EmptyClipboard();
  Status result;
  // On success the system owns the block and it must not be freed here; on failure it is still
  // ours to free.
  if (!a.SetClipboardData(kUnicodeText, block)) {
    a.GlobalFree(block);
    result = Error("cannot set clipboard data");
  }
  a.CloseClipboard();
  return result;
}

Result<std::string> readClipboard() {
  if (auto st = openClipboard(); !st) return st.error();
  const Api& a = api();
  // An empty string, not an error, when the clipboard holds no text.
  Result<std::string> out = std::string();
  if (HANDLE h = a.GetClipboardData(kUnicodeText)) {
    auto* p = static_cast<const wchar_t*>(a.GlobalLock(h));
    if (!p) {
      out = Error("cannot lock clipboard memory");
    } else {
      // Never past the block's end, even when another program left no
      // terminating zero in it.
      SIZE_T units = a.GlobalSize(h) / sizeof(wchar_t);
      // A longer text is cut at 64 Mi UTF-16 units.
      if (units > kPasteCap) units = kPasteCap;
      SIZE_T n = 0;
      while (n < units && p[n] != 0) ++n;
      out = toUTF8(p, n);
      a.GlobalUnlock(h);
    }
  }
  a.CloseClipboard();
  return out;
}

}  // namespace

void systemCopy(std::string_view text) {
  // A text with a zero character cannot be put there; the user's clipboard
  // stays as it was.
  if (auto w = toUTF16(text)) (void)setClipboard(*w);
}

std::optional<std::string> systemPaste() {
  auto got = readClipboard();
  // An empty optional here makes Paste fall back to its in-process copy.
  if (!got) return std::nullopt;
  return std::move(*got);
}

}  // namespace kiv::sys
