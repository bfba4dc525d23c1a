#include <fmt/format.h>

#include "buffer/buffer.h"
#include "cli/run.h"
#include "sys/cleanup.h"
#include "sys/file.h"
#include "sys/process.h"

namespace kiv::cli {

namespace {

// Writes the document read from standard input to a fresh private file that
// the editor can open like any other.
sys::Result<std::string> writeStdinDocument() {
  auto buf = buffer::FromReader(0);
  if (!buf) return sys::Wrap("cannot read standard input", buf.error());
  // Named after this process, so the copies of runs that were killed are
  // known and cleared (as every start does).
  auto file = sys::CreateTemp(sys::TempDir(), fmt::format("kiv-stdin-{}-*.md", sys::ProcessId()));
  if (!file) return file.error();
  std::string path = file->Path();
  sys::RemoveOnSignal(path);
  auto fail = [&](const sys::Error& e) -> sys::Result<std::string> {
    (void)file->Close();
    (void)sys::Remove(path);
    sys::ForgetOnSignal(path);
    return e;
  };
  if (auto n = (*buf)->WriteTo(*file); !n) return fail(n.error());
  if (auto st = file->Close(); !st) return fail(st.error());
  return path;
}

}  // namespace

sys::Status runWithStdin(const options& o) {
  auto path = writeStdinDocument();
  if (!path) return path.error();
  sys::Status st = runInteractive(o, o.files, *path);
  (void)sys::Remove(*path);
  sys::ForgetOnSignal(*path);
  return st;
}

}  // namespace kiv::cli
