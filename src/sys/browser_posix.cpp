#include "sys/browser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/process.h"

namespace kiv::sys {

Opener BrowserOpener() {
#ifdef __APPLE__
  return {"open", {}};
#else
  return {"xdg-open", {}};
#endif
}

Status OpenInBrowser(const std::string& url) {
  Opener o = BrowserOpener();
  o.Args.push_back(url);
  return run(o.Program, o.Args);
}

Result<File> CreateExclusive(const std::string& path, uint32_t perm) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PathError("open", path, errno);
  return File(fd, path);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace kiv::sys
