/*
 * Implements the file interface with POSIX system calls. Most functions that take a path first
 * refuse a name holding a NUL, then make the call and turn a failing errno into PathError's "op
 * path: cause" message, keeping the number. Open descriptors live in File, whose destructor closes
 * them, so each early return after an open releases the descriptor. Writes, truncates, syncs and
 * renames ask the fault seam of file_fault.h before touching the disk. Locks are
 * open-file-description locks, taken by File::Lock and probed by Locked from a second open of the
 * same path.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "sys/file.h"
#include "sys/file_fault.h"
#include "sys/quote.h"

namespace kiv::sys {

namespace {

// Any type besides regular, folder and link keeps the default Other, so FIFOs, sockets and devices
// all read as Other. The time joins seconds and nanoseconds: 2 s and 500 ns give 2000000500.
FileStat fromStat(const struct stat& st) {
  FileStat fs;
  if (S_ISREG(st.st_mode)) fs.Type = FileType::Regular;
  else if (S_ISDIR(st.st_mode)) fs.Type = FileType::Directory;
  else if (S_ISLNK(st.st_mode)) fs.Type = FileType::Symlink;
  fs.Size = static_cast<int64_t>(st.st_size);
  fs.ModTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // The mask drops the type and the setuid, setgid and sticky bits: a mode of 0100644 gives 0644.
  fs.Perm = static_cast<uint32_t>(st.st_mode) & 0777;
  fs.Device = static_cast<uint64_t>(st.st_dev);
  fs.Inode = static_cast<uint64_t>(st.st_ino);
  fs.Links = static_cast<uint64_t>(st.st_nlink);
  fs.Owner = static_cast<uint32_t>(st.st_uid);
  fs.Group = static_cast<uint32_t>(st.st_gid);
  return fs;
}

// Ten characters drawn from the 36 letters and digits replace the last "*" of pattern, or are
// appended when it has none. The generator is per thread and seeded once, so threads never share
// its state.
std::string randomName(std::string_view pattern) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string r;
  for (int i = 0; i < 10; ++i) r += kAlphabet[rng() % (sizeof kAlphabet - 1)];
  std::string name(pattern);
  auto star = name.rfind('*');
  if (star == std::string::npos) return name + r;
  return name.replace(star, 1, r);
}

// A name with a NUL in it would be cut short there by the system and name
// another file: it is refused whole.
bool badName(const std::string& path) { return path.find('\0') != std::string::npos; }
Error badNameError(const std::string& path) { return Error(Quote(path) + " is not a valid file name", EINVAL); }

}  // namespace

Result<FileStat> Stat(const std::string& path) {
  if (badName(path)) return badNameError(path);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return PathError("stat", path, errno);
  return fromStat(st);
}

Result<FileStat> Lstat(const std::string& path) {
  if (badName(path)) return badNameError(path);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return PathError("lstat", path, errno);
  return fromStat(st);
}

// Splits on "/", skips empty and "." parts, and lets ".." drop the part before it. A rooted path
// loses a ".." at its top ("/../a" gives "/a"), while a relative one keeps it ("../a/../b" gives
// "../b"). Input that is empty or cancels out, as "a/..", gives ".".
std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." never cancels another "..", so "../.." stays "../..".
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

Result<std::string> WorkingDir() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return Error("cannot find the working folder: " + ErrnoText(errno), errno);
  return std::string(buf);
}

// Only a relative path needs the working folder: "a/../b" in "/home/u" gives "/home/u/b", and an
// empty path gives the working folder cleaned.
Result<std::string> Abs(std::string_view path) {
  if (!path.empty() && path.front() == '/') return CleanPath(path);
  auto wd = WorkingDir();
  if (!wd) return wd.error();
  return CleanPath(Join(*wd, path));
}

// Keeps everything up to and including the last slash and cleans it: "a/b/c" gives "a/b", "/x"
// gives "/", "x" gives "." and "a/b/" gives "a/b".
std::string Dir(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return CleanPath(path.substr(0, slash + 1));
}

// Trailing slashes go first, yet a lone "/" stays: "a/b/" gives "b", "/" gives "/", "" gives ".".
std::string Base(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash != std::string_view::npos && path.size() > 1) path = path.substr(slash + 1);
  return std::string(path.empty() ? "." : path);
}

std::string Join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (name.empty()) return std::string(dir);
  std::string out(dir);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

// Follows the chain one lstat and readlink at a time, failing with ELOOP after 40 hops. A relative
// target is read against the folder of the link that holds it and cleaned lexically: a link "/d/l"
// to "x/../y" leads to "/d/y". A missing name ends the chain, so a dangling link yields the path
// it points to.
Result<std::string> ResolveLinks(const std::string& path) {
  if (badName(path)) return badNameError(path);
  std::string cur = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(cur.c_str(), &st) != 0) {
      if (errno == ENOENT) return cur;  // a dangling link is written as its target
      return PathError("lstat", cur, errno);
    }
    if (!S_ISLNK(st.st_mode)) return cur;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf - 1);
    if (n < 0) return PathError("readlink", cur, errno);
    std::string target(buf, static_cast<size_t>(n));
    cur = target.front() == '/' ? CleanPath(target) : CleanPath(Join(Dir(cur), target));
  }
  return PathError("readlink", path, ELOOP);
}

std::string TempDir() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

std::string HomeDir() {
  const char* h = std::getenv("HOME");
  return h ? h : "";
}

// The type is checked with fstat on the opened descriptor, so the file read is the one checked.
// The buffer starts at the smaller of the reported size and limit: a 10-byte file with limit 4
// reads 4 bytes and stops. A file reporting size 0 is read through the probe, 4096 bytes at a
// time, until its end or limit.
Result<std::string> ReadFile(const std::string& path, int64_t limit) {
  if (badName(path)) return badNameError(path);
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return PathError("open", path, errno);
  File f(fd, path);
  struct stat st;
  if (::fstat(fd, &st) != 0) return PathError("stat", path, errno);
  if (S_ISDIR(st.st_mode)) return Error(Quote(path) + " is a directory", EISDIR);
  if (!S_ISREG(st.st_mode)) return Error(Quote(path) + " is not a regular file", EINVAL);
  // Left non-blocking: a regular file never waits, and one that would (a
  // kernel log behind a link) fails instead of holding the caller for ever.
  std::string data;
  int64_t want = std::min<int64_t>(st.st_size, limit);
  // A negative limit gives an empty buffer, and the limit check below then stops at once.
  data.resize(static_cast<size_t>(std::max<int64_t>(want, 0)));
  size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      if (static_cast<int64_t>(data.size()) >= limit) break;
      // Probe for growth since fstat with a small read, so that the usual
      // case (no growth) never reallocates a large buffer.
      char probe[4096];
      // The probe never reads past limit: with limit 5000 and 4096 bytes held, it asks for at most
      // 904.
      size_t want = std::min<size_t>(sizeof probe, static_cast<size_t>(limit) - data.size());
      ssize_t n = ::read(fd, probe, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        return PathError("read", path, errno);
      }
      if (n == 0) break;
      data.append(probe, static_cast<size_t>(n));
      got += static_cast<size_t>(n);
      continue;
    }
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("read", path, errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  return data;
}

// The buffer grows by at least 64 KiB and then by its own size, capped at limit: 65536, 131072,
// 262144 and so on. A limit of zero or less returns empty without reading.
Result<std::string> ReadAll(int fd, int64_t limit) {
  std::string data;
  size_t got = 0;
  while (static_cast<int64_t>(got) < limit) {
    if (got == data.size()) {
      size_t grow = std::max<size_t>(65536, data.size());
      data.resize(std::min<size_t>(data.size() + grow, static_cast<size_t>(limit)));
    }
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Error("read: " + ErrnoText(errno), errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  return data;
}

uint32_t Umask() {
  // umask can only be read by setting it; put it straight back.
  mode_t old = ::umask(022);
  ::umask(old);
  return static_cast<uint32_t>(old) & 0777;
}

// stat follows links, so a link to a folder counts as the folder. Missing parents are made first
// by recursion on Dir, which stops at "." or "/": "a/b/c" with nothing present creates a, a/b,
// then a/b/c, each with perm reduced by the umask. EEXIST is accepted, so a folder made meanwhile
// by someone else is no failure.
Status MkdirAll(const std::string& path, uint32_t perm) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return PathError("mkdir", path, ENOTDIR);
  }
  std::string parent = Dir(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto s = MkdirAll(parent, perm); !s) return s;
  }
  if (::mkdir(path.c_str(), perm) != 0 && errno != EEXIST) return PathError("mkdir", path, errno);
  return Ok();
}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// The seam is checked once per call. With a hook each part is at most 4096 bytes and the hook is
// asked before each: 10000 bytes go as 4096, 4096 and 1808 with three questions. Without one the
// whole rest is offered each time, and a short write just moves the start on.
Status File::WriteAll(std::string_view data) {
  const bool seam = FaultHookSet();
  while (!data.empty()) {
    size_t want = data.size();
    if (seam) {
      if (int e = InjectedFault(FileOp::Write, path_)) return PathError("write", path_, e);
      want = std::min(want, kFaultChunk);
    }
    ssize_t n = ::write(fd_, data.data(), want);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return PathError("write", path_, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

Status File::Sync() {
  if (int e = InjectedFault(FileOp::Sync, path_)) return PathError("sync", path_, e);
  while (::fsync(fd_) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) break;  // special files cannot be synced
    return PathError("sync", path_, errno);
  }
  return Ok();
}

Status File::Truncate(int64_t size) {
  if (int e = InjectedFault(FileOp::Truncate, path_)) return PathError("truncate", path_, e);
  while (::ftruncate(fd_, size) != 0) {
    if (errno == EINTR) continue;
    return PathError("truncate", path_, errno);
  }
  return Ok();
}

// posix_fallocate returns its error number instead of setting errno, so rc is used directly; it
// reserves from offset 0 to size and never shrinks the file.
Status File::Reserve(int64_t size) {
  if (size <= 0) return Ok();
  int rc;
  do {
    rc = ::posix_fallocate(fd_, 0, size);
  } while (rc == EINTR);
  // These codes mean the file or file system cannot reserve, which the interface counts as
  // success.
  if (rc == 0 || rc == EOPNOTSUPP || rc == EINVAL || rc == ENODEV || rc == ESPIPE) return Ok();
  return PathError("reserve", path_, rc);
}

Status File::Chmod(uint32_t perm) {
  if (::fchmod(fd_, perm) != 0) return PathError("chmod", path_, errno);
  return Ok();
}

Status File::Chown(uint32_t owner, uint32_t group) {
  if (::fchown(fd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) return PathError("chown", path_, errno);
  return Ok();
}

Result<FileStat> File::Stat() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return PathError("stat", path_, errno);
  return fromStat(st);
}

namespace {

// Open-file-description locks: held by the open file, not the process, so
// a probe of the same process sees them too, and let go when it closes.
int lockWhole(int fd, short type) {
#ifdef F_OFD_SETLK
  // Zero start and length cover the whole file however long it grows; the zeroing also sets l_pid
  // to 0, which these locks require. Returns 0 on success, else the errno.
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return 0;
    if (errno != EINTR) return errno;
  }
#else
  (void)fd;
  (void)type;
  return ENOTSUP;
#endif
}

}  // namespace

// An exclusive lock: while another open file holds one, this fails at once with EAGAIN or EACCES
// rather than waiting.
Status File::Lock() {
  if (int e = lockWhole(fd_, F_WRLCK)) return PathError("lock", path_, e);
  return Ok();
}

// fd_ is cleared before closing, so a second Close or the destructor never closes a number that
// may by then belong to another file.
Status File::Close() {
  if (fd_ < 0) return Ok();
  int fd = fd_;
  fd_ = -1;
  // Linux closes the descriptor even when close reports EINTR: never retry.
  if (::close(fd) != 0 && errno != EINTR) return PathError("close", path_, errno);
  return Ok();
}

// Asks for the size of the NUL-separated name list, then fills it, starting over when the list
// grew between the two calls. Each value is read the same way, size first, then set on the
// descriptor of to, creating or replacing the attribute. The source path is followed through
// links.
Status CopyAttributes(const std::string& from, File& to) {
#ifdef __linux__
  std::string names;
  for (;;) {
    ssize_t n = ::listxattr(from.c_str(), nullptr, 0);
    if (n < 0) {
      if (errno == ENOTSUP) return Ok();
      return PathError("list attributes of", from, errno);
    }
    if (n == 0) return Ok();
    names.resize(static_cast<size_t>(n));
    n = ::listxattr(from.c_str(), names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<size_t>(n));
      break;
    }
    if (errno != ERANGE) return PathError("list attributes of", from, errno);  // ERANGE: it grew meanwhile
  }
  std::string value;
  for (size_t i = 0; i < names.size();) {
    const char* name = names.c_str() + i;
    i += std::strlen(name) + 1;
    ssize_t n = ::getxattr(from.c_str(), name, nullptr, 0);
    if (n < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return PathError("read attributes of", from, errno);
    }
    value.resize(static_cast<size_t>(n));
    n = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (n < 0) return PathError("read attributes of", from, errno);
    if (::fsetxattr(to.Fd(), name, value.data(), static_cast<size_t>(n), 0) != 0) {
      return PathError("copy attributes to", to.Path(), errno);
    }
  }
#else
  (void)from;
  (void)to;
#endif
  return Ok();
}

uint32_t UserId() { return static_cast<uint32_t>(::geteuid()); }

// O_EXCL makes the open fail rather than reuse an existing name; only EEXIST draws a new random
// name, up to 100 times. The mode 0600 may be narrowed further by the umask.
Result<File> CreateTemp(const std::string& dir, std::string_view pattern) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = Join(dir, randomName(pattern));
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return File(fd, path);
    if (errno != EEXIST) return PathError("open", path, errno);
  }
  return PathError("open", Join(dir, pattern), EEXIST);
}

// Without O_TRUNC existing content stays until the caller truncates; perm applies only when the
// file is created, reduced by the umask.
Result<File> OpenForWrite(const std::string& path, bool create, uint32_t perm) {
  if (badName(path)) return badNameError(path);
  int flags = O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, perm);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PathError("open", path, errno);
  return File(fd, path);
}

// O_NOFOLLOW fails with ELOOP when the last part is a link, reported as such. O_NONBLOCK makes
// opening a FIFO without a reader fail instead of waiting, O_NOCTTY keeps a terminal from becoming
// the controlling one, and the type is checked on the opened descriptor.
Result<File> OpenExistingNoFollow(const std::string& path) {
  if (badName(path)) return badNameError(path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP) return Error(Quote(path) + " is a symbolic link", ELOOP);
    return PathError("open", path, errno);
  }
  File f(fd, path);
  struct stat st;
  if (::fstat(fd, &st) != 0) return PathError("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return Error(Quote(path) + " is not a regular file", EINVAL);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return f;
}

// Opens a new open file description and tries a shared lock on it. An exclusive lock from any
// other description, in this process or another, conflicts and gives true; a shared lock held
// elsewhere does not.
Result<bool> Locked(const std::string& path) {
  if (badName(path)) return badNameError(path);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return PathError("open", path, errno);
  File f(fd, path);
  int e = lockWhole(fd, F_RDLCK);
  if (e == EAGAIN || e == EACCES) return true;
  if (e) return PathError("lock", path, e);
  return false;  // closing lets the probe's own lock go
}

// Opens write-only without create or truncate, so nothing on disk changes; a FIFO without a reader
// fails with ENXIO instead of waiting and is returned as an error. Only refused permission and a
// read-only file system give false.
Result<bool> Writable(const std::string& path) {
  if (badName(path)) return badNameError(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EACCES || errno == EPERM || errno == EROFS) return false;
  return PathError("open", path, errno);
}

Status Rename(const std::string& from, const std::string& to) {
  if (badName(to)) return badNameError(to);
  if (badName(from)) return badNameError(from);
  if (int e = InjectedFault(FileOp::Rename, to)) return PathError("rename", from, e);
  if (::rename(from.c_str(), to.c_str()) != 0) return PathError("rename", from, errno);
  return Ok();
}

Status Remove(const std::string& path) {
  if (badName(path)) return badNameError(path);
  if (::unlink(path.c_str()) != 0) return PathError("remove", path, errno);
  return Ok();
}

Status SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return PathError("open", dir, errno);
  File f(fd, dir);
  return f.Sync();
}

Result<std::vector<std::string>> ReadDir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return PathError("open", path, errno);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

Result<File> CreateExclusive(const std::string& path, uint32_t perm) {
  if (badName(path)) return badNameError(path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PathError("open", path, errno);
  return File(fd, path);
}

// Follows links on both sides; when either stat fails the answer is false, not an error.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace kiv::sys
