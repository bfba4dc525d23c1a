/*
 * Implements the standard-stream helpers for Windows. PrepareProcess puts descriptors 0 to 2 in
 * binary mode. Arguments rebuilds the arguments from the wide command line and falls back to the
 * narrow argv if splitting fails. WriteStd sends console output as UTF-16 through WriteConsoleW
 * and everything else through _write, looping until all is written. ReadStdin reads descriptor 0
 * to its end.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <climits>

#include "sys/streams.h"
#include "sys/wide_windows.h"

namespace kiv::sys {

namespace {

Error writeError(int fd, int code) {
  return Error(std::string("cannot write to standard ") + (fd == 1 ? "output" : "error") + ": " + ErrnoText(code),
               code);
}

}  // namespace

void PrepareProcess() {
  for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
}

std::vector<std::string> Arguments(int argc, char** argv) {
  // The narrow argv is in the ANSI code page; the wide command line has
  // every character as typed.
  int n = 0;
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wargv) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(narrow(wargv[i]));
  // The array from CommandLineToArgvW is freed with LocalFree once each argument has been
  // converted.
  LocalFree(wargv);
  return args;
}

Status WriteStd(int fd, std::string_view data) {
  HANDLE h = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode;
  if (h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
    // A console shows text in its own code page; UTF-16 reaches it whole.
    std::wstring w = widen(std::string(data));
    std::wstring_view left = w;
    while (!left.empty()) {
      DWORD n = 0;
      // Each call writes at most 65536 UTF-16 units; a call that writes nothing counts as an
      // error, which keeps the loop from spinning.
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(left.size(), 1u << 16));
      if (!WriteConsoleW(h, left.data(), chunk, &n, nullptr) || n == 0) return writeError(fd, EIO);
      left.remove_prefix(n);
    }
    return Ok();
  }
  while (!data.empty()) {
    // _write takes an unsigned count and returns int, so capping a chunk at 2^30 bytes keeps a
    // successful result positive.
    unsigned chunk = static_cast<unsigned>(std::min<size_t>(data.size(), 1u << 30));
    int n = _write(fd, data.data(), chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return writeError(fd, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

Result<std::string> ReadStdin() {
  std::string data;
  char buf[65536];
  for (;;) {
    int n = _read(0, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) break;  // the writer closed its end
      return Error(ErrnoText(errno), errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

bool StdinIsTerminal() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return true;
  return GetFileType(h) == FILE_TYPE_CHAR;
}

}  // namespace kiv::sys
