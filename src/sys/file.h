// Files and folders, behind one small interface so the layers above stay
// platform-free. Every failure carries the platform's own message as
// "op path: cause" and keeps its error number (Error::NotExist and friends).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/result.h"

namespace kiv::sys {

enum class FileType { Regular, Directory, Symlink, Other };

struct FileStat {
  FileType Type = FileType::Other;
  int64_t Size = 0;
  int64_t ModTimeNs = 0;  // nanoseconds since the epoch
  uint32_t Perm = 0;      // the lowest nine permission bits
  // Which file this is: one device and inode, whatever names lead to it.
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Links = 0;  // hard links to it
  uint32_t Owner = 0;
  uint32_t Group = 0;
};

// Status of path, following symbolic links.
Result<FileStat> Stat(const std::string& path);
// Status of path itself (a link is reported as a link).
Result<FileStat> Lstat(const std::string& path);

// The absolute, lexically cleaned form of path ("." and ".." resolved,
// repeated separators folded); links are not followed.
Result<std::string> Abs(std::string_view path);
// Lexical clean-up of a path, as Abs without the working folder.
std::string CleanPath(std::string_view path);
std::string Dir(std::string_view path);
std::string Base(std::string_view path);
std::string Join(std::string_view dir, std::string_view name);
// The file a chain of symbolic links ends at; path itself when it is no link.
Result<std::string> ResolveLinks(const std::string& path);

std::string TempDir();
std::string HomeDir();
Result<std::string> WorkingDir();

// Reads at most limit bytes of a regular file. Anything that is not a
// regular file (a folder, a FIFO, a device) is refused without reading.
Result<std::string> ReadFile(const std::string& path, int64_t limit);

// Reads a descriptor (standard input, a pipe) to its end or until limit
// bytes arrived, retrying interrupted reads.
Result<std::string> ReadAll(int fd, int64_t limit);

// The process's file-creation mask.
uint32_t Umask();

// Creates folder and its missing parents.
Status MkdirAll(const std::string& path, uint32_t perm);

// An open file descriptor that closes itself.
class File {
 public:
  File() = default;
  explicit File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Writes every byte, retrying short and interrupted writes.
  Status WriteAll(std::string_view data);
  // Flushes to stable storage.
  Status Sync();
  Status Truncate(int64_t size);
  // Reserves size bytes of disk space so a later write cannot run out of
  // room; file systems that cannot reserve are not an error.
  Status Reserve(int64_t size);
  Status Chmod(uint32_t perm);
  // Gives the file to owner and group; refused unless permitted (an
  // ordinary user may only pick one of their own groups).
  Status Chown(uint32_t owner, uint32_t group);
  Result<FileStat> Stat() const;
  // Takes an exclusive advisory lock without waiting. The system lets it go
  // when the file is closed or the process ends, however it ends, so a
  // lock tells a live holder where a process id could be reused.
  Status Lock();
  Status Close();

 private:
  int fd_ = -1;
  std::string path_;
};

// Copies the extended attributes of the file at from (access control lists
// among them) onto to. Does nothing where the platform has none; fails when
// an attribute the file has cannot be copied.
Status CopyAttributes(const std::string& from, File& to);

// The effective user, to tell which files are the user's own.
uint32_t UserId();

// Creates a new file exclusively in dir, named from pattern with its last
// "*" replaced by a random string, readable and writable by the owner only.
Result<File> CreateTemp(const std::string& dir, std::string_view pattern);

// Opens an existing file for writing, without truncating it; create makes it
// with perm when absent.
Result<File> OpenForWrite(const std::string& path, bool create, uint32_t perm);

// Opens the existing regular file path for writing in place: a symbolic
// link at path is refused, not followed, and so is anything but a regular
// file, without blocking.
Result<File> OpenExistingNoFollow(const std::string& path);

// True while a file other than this one holds a lock (File::Lock) on path.
// Fails where the platform cannot tell.
Result<bool> Locked(const std::string& path);

// True when path can be opened for writing; never blocks (a FIFO without a
// reader, a device) and never creates or changes the file.
Result<bool> Writable(const std::string& path);

Status Rename(const std::string& from, const std::string& to);
Status Remove(const std::string& path);
// Flushes a folder's entries (after a rename) to stable storage.
Status SyncDir(const std::string& dir);

// Names in a folder, sorted.
Result<std::vector<std::string>> ReadDir(const std::string& path);

// Creates path only when nothing (not even a dangling link) is there yet.
Result<File> CreateExclusive(const std::string& path, uint32_t perm);

// True when both paths name one existing file (the same device and inode),
// whatever links or spellings lead there.
bool SameFile(const std::string& a, const std::string& b);

// A test seam: while set, the hook is asked before every write (in parts of
// at most kFaultChunk bytes), truncate, sync and rename of a file, with
// the file's path; a non-zero error number fails the call with it, and the
// hook may end the process to stand for a kill at that point. Never set
// while other threads work with files.
enum class FileOp { Write, Truncate, Sync, Rename };
inline constexpr size_t kFaultChunk = 4096;
void SetFaultHook(std::function<int(FileOp, const std::string&)> hook);

}  // namespace kiv::sys
