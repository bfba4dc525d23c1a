// What a document's file was when it was last read or written, so changes
// made by other programs are noticed before they are overwritten, and the
// temporary files that saving leaves when it is killed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sys/file.h"

namespace kiv::buffer {

struct DiskState {
  bool Known = false;  // false until a file was read or written
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModTimeNs = 0;
  uint64_t Hash = 0;  // ContentHash of the bytes read or written, once Hashed
  // A load leaves the hash to be taken from the bytes it kept when a check
  // first needs it: most files are never touched behind the editor's back.
  bool Hashed = false;
};

enum class DiskChange { None, Changed, Deleted };

// A fast 64-bit hash of bytes, to tell whether a file's bytes changed when
// only its time did (a touch, a checkout of the same text). Not for use
// across processes or versions.
uint64_t ContentHash(std::string_view bytes);

// The state of a file from its status, taken before reading it or after
// writing it, and its bytes; without them the hash is left unset.
DiskState Observe(const sys::FileStat& st, std::string_view bytes);
DiskState Observe(const sys::FileStat& st);

// Compares what is at path now with what was recorded; reads the file only
// when its status moved but its size did not. hash gives the recorded bytes'
// hash when was.Hashed is false.
DiskChange Compare(const DiskState& was, const std::string& path, const std::function<uint64_t()>& hash = {});

// The name pattern (for sys::CreateTemp) of this process's temporary files:
// ".kiv-<process id>-*.tmp".
std::string TempPattern();

// Removes kiv's temporary files in dir that the user owns and whose writing
// process has ended (a save or a recovery write that was killed). Only that
// exact name pattern is touched. Returns how many were removed.
int RemoveStaleTemps(const std::string& dir);
// The same for names "<prefix><process id>-<ten letters or digits><suffix>"
// (the private copy of standard input, say).
int RemoveStaleTemps(const std::string& dir, std::string_view prefix, std::string_view suffix);

}  // namespace kiv::buffer
