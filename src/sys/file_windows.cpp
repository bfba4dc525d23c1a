// Files and folders on Windows: UTF-16 paths through the wide calls, open
// files as C runtime descriptors (binary, not inherited), and saves that
// replace the target in one rename. Windows error codes become the C
// library's numbers so messages and NotExist() read as on other systems.
#include "sys/file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "sys/file_fault.h"
#include "sys/quote.h"
#include "sys/wide_windows.h"

namespace kiv::sys {

namespace {

// Windows codes become errno numbers so Error::NotExist and Error::Permission answer as on other
// systems: a bad or missing name reads as ENOENT, a sharing or lock violation as EACCES, and any
// unlisted code as EIO.
int errnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// Must run straight after the failing call, before another call replaces the last-error value.
Error lastPathError(std::string_view op, std::string_view path) { return PathError(op, path, errnoOf(GetLastError())); }

bool isSep(char c) { return c == '/' || c == '\\'; }

// The drive ("C:") or share ("\\server\share") a path starts with.
size_t volumeLength(std::string_view p) {
  // A share path counts through its server and share names: "\\srv\sh\x" gives 8, the length of
  // "\\srv\sh". A drive letter gives 2, anything else 0.
  if (p.size() >= 2 && isSep(p[0]) && isSep(p[1])) {
    size_t i = 2;
    for (int part = 0; part < 2 && i <= p.size(); ++part) {
      while (i < p.size() && !isSep(p[i])) ++i;
      if (part == 0) ++i;
    }
    // The cap keeps a share that runs to the end in range: "\\srv" gives 5, not 6.
    return std::min(i, p.size());
  }
  if (p.size() >= 2 && p[1] == ':') return 2;
  return 0;
}

int64_t fileTimeNs(FILETIME ft) {
  // 100-ns ticks since 1601 to nanoseconds since 1970.
  uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // The constant is the count of 100-ns ticks between the two epochs, so a time at the start of
  // 1970 gives 0.
  return (static_cast<int64_t>(t) - 116444736000000000LL) * 100;
}

// Only Lstat passes links as true, so a reparse point shows as Symlink there; fromInfo describes
// whatever the handle opened.
FileStat fromAttributes(DWORD attrs, DWORD sizeHigh, DWORD sizeLow, FILETIME mtime, bool links) {
  FileStat fs;
  if (links && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) fs.Type = FileType::Symlink;
  else if (attrs & FILE_ATTRIBUTE_DIRECTORY) fs.Type = FileType::Directory;
  else if (attrs & FILE_ATTRIBUTE_DEVICE) fs.Type = FileType::Other;
  else fs.Type = FileType::Regular;
  fs.Size = static_cast<int64_t>((static_cast<uint64_t>(sizeHigh) << 32) | sizeLow);
  fs.ModTimeNs = fileTimeNs(mtime);
  // Windows has one write-protection flag, shown as the owner's write bit.
  fs.Perm = (attrs & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
  // A folder gains the execute bits: a writable one gives 0755, a read-only one 0555.
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) fs.Perm |= 0111;
  return fs;
}

// The volume and file index name one file whatever path leads to it, as a
// device and inode do.
FileStat fromInfo(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStat fs = fromAttributes(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime,
                               false);
  fs.Device = info.dwVolumeSerialNumber;
  fs.Inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  fs.Links = info.nNumberOfLinks;
  return fs;
}

// Access 0 asks for metadata only; sharing all three ways lets others keep reading, writing,
// renaming or deleting the file while it is open, and backup semantics is what lets a folder be
// opened. Without FILE_FLAG_OPEN_REPARSE_POINT the open follows links.
HANDLE openExisting(const std::string& path, DWORD access) {
  return CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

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

// Only the owner write bit counts: 0644 gives read and write, 0444 read only.
int crtPerm(uint32_t perm) { return (perm & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD; }

std::string envText(const wchar_t* name) {
  const wchar_t* v = _wgetenv(name);
  return v ? narrow(v) : std::string();
}

}  // namespace

// Opens with no access rights, following links; a handle that is not a disk file, such as a pipe
// or console, is reported as Other.
Result<FileStat> Stat(const std::string& path) {
  HANDLE h = openExisting(path, 0);
  if (h == INVALID_HANDLE_VALUE) {
    // A file another program holds without sharing can still be described.
    if (GetLastError() != ERROR_SHARING_VIOLATION) return lastPathError("stat", path);
    // This answer comes from the name's attributes instead, so a link is reported as the link.
    return Lstat(path);
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(h, &info) != 0;
  DWORD type = GetFileType(h);
  CloseHandle(h);
  if (!ok) return lastPathError("stat", path);
  FileStat fs = fromInfo(info);
  if (type != FILE_TYPE_DISK) fs.Type = FileType::Other;
  return fs;
}

// The attributes come by name; the identity comes from a second open that stops at the link. When
// that open fails, Device, Inode and Links stay 0.
Result<FileStat> Lstat(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &d)) return lastPathError("lstat", path);
  FileStat fs = fromAttributes(d.dwFileAttributes, d.nFileSizeHigh, d.nFileSizeLow, d.ftLastWriteTime, true);
  // The link itself, not what it leads to, so a save can tell the file it
  // examined from one swapped in under the same name.
  HANDLE h = CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
      fs.Device = info.dwVolumeSerialNumber;
      fs.Inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
      fs.Links = info.nNumberOfLinks;
    }
    CloseHandle(h);
  }
  return fs;
}

// Keeps the drive or share prefix with "/" turned into "\", then cleans the rest as on other
// systems but splitting on either separator and joining with "\": "C:/a/./b/../c" gives "C:\a\c"
// and "//srv/sh/x/../y" gives "\\srv\sh\y". A drive-relative path keeps a leading "..":
// "C:a\..\.." gives "C:..".
std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  size_t vol = volumeLength(path);
  std::string out(path.substr(0, vol));
  std::replace(out.begin(), out.end(), '/', '\\');
  path.remove_prefix(vol);
  bool rooted = !path.empty() && isSep(path.front());
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !isSep(path[j])) ++j;
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  if (rooted) out += '\\';
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '\\';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

// The first call returns the size with its terminating NUL, the second the length without it,
// which the resize trims to.
Result<std::string> WorkingDir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring w(n, L'\0');
  n = GetCurrentDirectoryW(n, w.data());
  if (n == 0) return Error("cannot find the working folder: " + ErrnoText(errnoOf(GetLastError())), EIO);
  w.resize(n);
  return narrow(w);
}

// GetFullPathNameW resolves relative and drive-relative paths against the working folders, sized
// by the same two calls; an empty path is read as ".". CleanPath then settles the separators.
Result<std::string> Abs(std::string_view path) {
  std::wstring in = widen(std::string(path.empty() ? "." : path));
  DWORD n = GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
  if (n == 0) return lastPathError("abs", path);
  std::wstring w(n, L'\0');
  n = GetFullPathNameW(in.c_str(), n, w.data(), nullptr);
  if (n == 0) return lastPathError("abs", path);
  w.resize(n);
  return CleanPath(narrow(w));
}

// "C:\a\b" gives "C:\a", "C:\x" gives "C:\", "C:x" gives "C:." and "x" gives ".".
std::string Dir(std::string_view path) {
  size_t vol = volumeLength(path);
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string_view::npos || sep < vol) return vol ? CleanPath(path.substr(0, vol)) + "." : ".";
  return CleanPath(path.substr(0, sep + 1));
}

// The volume goes first, then trailing separators: "C:\a\b\" gives "b", "C:\" gives "\" and "C:"
// gives ".".
std::string Base(std::string_view path) {
  path.remove_prefix(std::min(volumeLength(path), path.size()));
  while (path.size() > 1 && isSep(path.back())) path.remove_suffix(1);
  size_t sep = path.find_last_of("/\\");
  if (sep != std::string_view::npos && path.size() > 1) path = path.substr(sep + 1);
  if (path.size() == 1 && isSep(path[0])) return "\\";
  return std::string(path.empty() ? "." : path);
}

std::string Join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (name.empty()) return std::string(dir);
  std::string out(dir);
  // No separator goes after a bare drive, so Join("C:", "x") gives the drive-relative "C:x".
  if (!isSep(out.back()) && !(out.size() == 2 && out[1] == ':')) out += '\\';
  out += name;
  return out;
}

// A missing name or a non-link comes back unchanged. For a link the system is asked, in one step,
// for the final path of the file the chain opens to, and its "\\?\" prefix is taken off. A
// dangling link, whose open finds nothing, returns the link's own path.
Result<std::string> ResolveLinks(const std::string& path) {
  auto st = Lstat(path);
  if (!st) return st.error().NotExist() ? Result<std::string>(path) : Result<std::string>(st.error());
  if (st->Type != FileType::Symlink) return path;
  HANDLE h = openExisting(path, 0);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? Result<std::string>(path)
                                                                                 : lastPathError("readlink", path);
  wchar_t buf[32768];
  DWORD n = GetFinalPathNameByHandleW(h, buf, 32768, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  // A result at or above the buffer size is the size needed, not a path.
  if (n == 0 || n >= 32768) return lastPathError("readlink", path);
  std::string target = narrow(std::wstring(buf, n));
  // "\\?\UNC\srv\sh" becomes "\\srv\sh", and "\\?\C:\x" becomes "C:\x".
  if (target.rfind("\\\\?\\UNC\\", 0) == 0) target = "\\\\" + target.substr(8);
  else if (target.rfind("\\\\?\\", 0) == 0) target = target.substr(4);
  return target;
}

// The path comes back with a trailing separator, trimmed except for a root such as "C:\", which
// the length check keeps. A failed or over-long answer falls back to a fixed folder.
std::string TempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  std::string t = narrow(std::wstring(buf, n));
  while (t.size() > 3 && isSep(t.back())) t.pop_back();
  return t;
}

std::string HomeDir() {
  std::string h = envText(L"USERPROFILE");
  if (!h.empty()) return h;
  // Without USERPROFILE the drive and path variables are joined; both unset give an empty string.
  return envText(L"HOMEDRIVE") + envText(L"HOMEPATH");
}

// Follows links and shares the file as openExisting does; closer closes the handle on every
// return. Anything not a disk file is refused.
Result<std::string> ReadFile(const std::string& path, int64_t limit) {
  HANDLE h = openExisting(path, GENERIC_READ);
  if (h == INVALID_HANDLE_VALUE) return lastPathError("open", path);
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{h};
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return lastPathError("stat", path);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Error(Quote(path) + " is a directory", EISDIR);
  if (GetFileType(h) != FILE_TYPE_DISK) return Error(Quote(path) + " is not a regular file", EINVAL);
  int64_t size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  std::string data;
  // Starts at the smaller of size and limit; once full and below limit it grows by 64 KiB. A
  // 100-byte file with limit 1 MiB grows to 65636, the next read returns 0, and the data is cut
  // back to 100.
  data.resize(static_cast<size_t>(std::max<int64_t>(std::min(size, limit), 0)));
  size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      if (static_cast<int64_t>(data.size()) >= limit) break;
      // The file may have grown since it was measured.
      data.resize(std::min<size_t>(data.size() + 65536, static_cast<size_t>(limit)));
    }
    // ReadFile takes a 32-bit count, so each read asks for at most 1 GiB.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(h, data.data() + got, chunk, &n, nullptr)) return lastPathError("read", path);
    if (n == 0) break;
    got += n;
  }
  data.resize(got);
  return data;
}

// Grows the buffer as on other systems: 64 KiB, then doubling, capped at limit. Each read asks for
// at most INT_MAX bytes, since _read returns an int count.
Result<std::string> ReadAll(int fd, int64_t limit) {
  std::string data;
  size_t got = 0;
  while (static_cast<int64_t>(got) < limit) {
    if (got == data.size()) {
      size_t grow = std::max<size_t>(65536, data.size());
      data.resize(std::min<size_t>(data.size() + grow, static_cast<size_t>(limit)));
    }
    unsigned chunk = static_cast<unsigned>(std::min<size_t>(data.size() - got, INT_MAX));
    int n = _read(fd, data.data() + got, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A closed pipe is the end of the input, as on other systems.
      if (errno == EPIPE) break;
      return Error("read: " + ErrnoText(errno), errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  return data;
}

uint32_t Umask() { return 022; }

// The recursion stops where Dir gives back the same folder after cleaning, as at "C:\". perm is
// not used: the folder is made with null security attributes.
Status MkdirAll(const std::string& path, uint32_t perm) {
  DWORD attrs = GetFileAttributesW(widen(path).c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return Ok();
    return PathError("mkdir", path, ENOTDIR);
  }
  std::string parent = Dir(path);
  if (parent != path && parent != "." && CleanPath(parent) != CleanPath(path)) {
    if (auto s = MkdirAll(parent, perm); !s) return s;
  }
  if (!CreateDirectoryW(widen(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return lastPathError("mkdir", path);
  }
  return Ok();
}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) _close(fd_);
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) _close(fd_);
}

// _write takes an unsigned count, so parts are at most 1 GiB, or kFaultChunk with the hook asked
// before each. Only EINTR is retried.
Status File::WriteAll(std::string_view data) {
  const bool seam = FaultHookSet();
  while (!data.empty()) {
    unsigned chunk = static_cast<unsigned>(std::min<size_t>(data.size(), seam ? kFaultChunk : 1u << 30));
    if (seam) {
      if (int e = InjectedFault(FileOp::Write, path_)) return PathError("write", path_, e);
    }
    int n = _write(fd_, data.data(), chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", path_, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

Status File::Sync() {
  if (int e = InjectedFault(FileOp::Sync, path_)) return PathError("sync", path_, e);
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  if (h == INVALID_HANDLE_VALUE) return PathError("sync", path_, EBADF);
  // Consoles and pipes have nothing to flush.
  if (!FlushFileBuffers(h) && GetFileType(h) == FILE_TYPE_DISK) return lastPathError("sync", path_);
  return Ok();
}

Status File::Truncate(int64_t size) {
  if (int e = InjectedFault(FileOp::Truncate, path_)) return PathError("truncate", path_, e);
  // _chsize_s returns its error number rather than setting errno; a larger size extends the file
  // with zeros.
  if (int rc = _chsize_s(fd_, size); rc != 0) return PathError("truncate", path_, rc);
  return Ok();
}

// Windows allocates on write and reports a full disk there; nothing to do.
Status File::Reserve(int64_t) { return Ok(); }

// Works by path, not descriptor, so it changes whatever file path_ names now; only the owner write
// bit survives crtPerm.
Status File::Chmod(uint32_t perm) {
  if (_wchmod(widen(path_).c_str(), crtPerm(perm)) != 0) return PathError("chmod", path_, errno);
  return Ok();
}

// Files take their owner and access lists from the folder they are created
// in; there are no numeric owners to hand on.
Status File::Chown(uint32_t, uint32_t) { return Ok(); }

Result<FileStat> File::Stat() const {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  if (h == INVALID_HANDLE_VALUE) return PathError("stat", path_, EBADF);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return lastPathError("stat", path_);
  return fromInfo(info);
}

Status CopyAttributes(const std::string&, File&) { return Ok(); }

// Always 0, matching the zero Owner that FileStat keeps here, since neither fromAttributes nor
// fromInfo sets it.
uint32_t UserId() { return 0; }

// Windows locks bar reading and a rename over the file: recovery copies
// are told apart by process id there.
Status File::Lock() { return PathError("lock", path_, ENOTSUP); }

Result<bool> Locked(const std::string& path) { return PathError("lock", path, ENOTSUP); }

// Opens without creating or truncating, then checks the type through the open descriptor; a
// non-regular file is refused and closed when f goes out of scope.
Result<File> OpenExistingNoFollow(const std::string& path) {
  auto f = OpenForWrite(path, false, 0);
  if (!f) return f;
  auto st = f->Stat();
  if (!st) return st.error();
  if (st->Type != FileType::Regular) return Error(Quote(path) + " is not a regular file", EINVAL);
  return f;
}

Status File::Close() {
  if (fd_ < 0) return Ok();
  int fd = fd_;
  fd_ = -1;
  if (_close(fd) != 0) return PathError("close", path_, errno);
  return Ok();
}

// _O_EXCL fails on an existing name, and only that case draws a new name, up to 100 times. The
// file opens read-write in binary mode and is not inherited by child processes.
Result<File> CreateTemp(const std::string& dir, std::string_view pattern) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = Join(dir, randomName(pattern));
    int fd = _wopen(widen(path).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
    if (fd >= 0) return File(fd, path);
    if (errno != EEXIST) return PathError("open", path, errno);
  }
  return PathError("open", Join(dir, pattern), EEXIST);
}

// No truncation, binary mode, not inherited; perm matters only when the file is created, reduced
// by crtPerm to read-only or writable.
Result<File> OpenForWrite(const std::string& path, bool create, uint32_t perm) {
  int flags = _O_WRONLY | _O_BINARY | _O_NOINHERIT | (create ? _O_CREAT : 0);
  int fd = _wopen(widen(path).c_str(), flags, crtPerm(perm));
  if (fd < 0) return PathError("open", path, errno);
  return File(fd, path);
}

// OPEN_EXISTING neither creates nor truncates, so the probe leaves the file as it was. Refused
// access and write protection give false; other failures are errors with the mapped number.
Result<bool> Writable(const std::string& path) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return true;
  }
  DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) return false;
  return PathError("open", path, errnoOf(code));
}

// The hook gets the target, while errors name the source.
Status Rename(const std::string& from, const std::string& to) {
  if (int e = InjectedFault(FileOp::Rename, to)) return PathError("rename", from, e);
  // Replaces the target in one step, as a rename does elsewhere.
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastPathError("rename", from);
  }
  return Ok();
}

Status Remove(const std::string& path) {
  std::wstring w = widen(path);
  if (DeleteFileW(w.c_str())) return Ok();
  // Windows will not delete a file marked read-only; removing a file is a
  // matter of its folder elsewhere, and so here (a save's temporary file
  // carries the target's read-only mark).
  DWORD code = GetLastError();
  DWORD attrs = GetFileAttributesW(w.c_str());
  // Clears the mark and tries once more; if that delete still fails the mark is put back and the
  // second error is reported.
  if (code == ERROR_ACCESS_DENIED && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) &&
      SetFileAttributesW(w.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    if (DeleteFileW(w.c_str())) return Ok();
    code = GetLastError();
    SetFileAttributesW(w.c_str(), attrs);
  }
  return PathError("remove", path, errnoOf(code));
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH already waited for the rename.
Status SyncDir(const std::string&) { return Ok(); }

// The "*" pattern lists every entry, and FILE_NOT_FOUND there counts as an empty folder. Names are
// narrowed, "." and ".." left out, then sorted bytewise.
Result<std::vector<std::string>> ReadDir(const std::string& path) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(widen(Join(path, "*")).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
    return lastPathError("open", path);
  }
  std::vector<std::string> names;
  do {
    std::string n = narrow(fd.cFileName);
    if (n != "." && n != "..") names.push_back(std::move(n));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

Result<File> CreateExclusive(const std::string& path, uint32_t perm) {
  int fd = _wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, crtPerm(perm));
  if (fd < 0) return PathError("open", path, errno);
  return File(fd, path);
}

// Both names are opened following links; the volume serial and the 64-bit file index together name
// one file. Any failure to open or query gives false.
bool SameFile(const std::string& a, const std::string& b) {
  auto info = [](const std::string& p, BY_HANDLE_FILE_INFORMATION* out) {
    HANDLE h = openExisting(p, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, out) != 0;
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!info(a, &ia) || !info(b, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace kiv::sys
