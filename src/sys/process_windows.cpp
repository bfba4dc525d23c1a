#include "sys/process.h"

#include <windows.h>

#include <thread>

#include "sys/wide_windows.h"

namespace kiv::sys {

namespace {

// One argument quoted the way the C runtime splits a command line back.
void appendQuoted(std::wstring& cmd, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    cmd += arg;
    return;
  }
  cmd += L'"';
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') cmd.append(slashes * 2 + 1, L'\\');
    else cmd.append(slashes, L'\\');
    slashes = 0;
    cmd += c;
  }
  cmd.append(slashes * 2, L'\\');
  cmd += L'"';
}

}  // namespace

Status run(const std::string& program, const std::vector<std::string>& args) {
  std::wstring cmd;
  appendQuoted(cmd, widen(program));
  for (const auto& a : args) {
    cmd += L' ';
    appendQuoted(cmd, widen(a));
  }
  // A program given with a folder is started from there; a bare name is
  // looked up on the search path by CreateProcessW itself.
  std::wstring app = widen(program);
  bool hasDir = app.find_first_of(L"\\/:") != std::wstring::npos;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nullptr;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(hasDir ? app.c_str() : nullptr, cmd.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
    DWORD code = GetLastError();
    return Error("exec " + program + ": windows error " + std::to_string(code), static_cast<int>(code));
  }
  CloseHandle(pi.hThread);
  HANDLE proc = pi.hProcess;
  std::thread([proc] {
    WaitForSingleObject(proc, INFINITE);
    CloseHandle(proc);
  }).detach();
  return Ok();
}

int64_t ProcessId() { return static_cast<int64_t>(GetCurrentProcessId()); }

bool ProcessAlive(int64_t pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A process we may not look at still exists.
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return alive;
}

}  // namespace kiv::sys
