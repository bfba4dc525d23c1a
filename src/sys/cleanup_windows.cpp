#include <windows.h>

#include "sys/cleanup.h"

namespace kiv::sys {

void removeOnExit(const char* path) {
  // UTF-8 to UTF-16 on the stack: the handler runs while the process ends.
  wchar_t w[4096];
  int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, w, 4096);
  if (n > 0) DeleteFileW(w);
}

namespace {

BOOL WINAPI onControl(DWORD) {
  RunSignalCleanups();
  return FALSE;  // and let the default handler end the process
}

}  // namespace

void InstallSignalCleanups() { SetConsoleCtrlHandler(onControl, TRUE); }

}  // namespace kiv::sys
