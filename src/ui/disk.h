// Other programs' changes to the files of open documents: asked about
// before a save would overwrite them, and noticed while the editor runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/context.h"
#include "ui/files.h"

namespace kiv::ui {

// Writes the current document to its own file; when another program changed
// that file since it was read or written, asks first (Overwrite, Reload,
// Cancel). A deleted file is written back without asking.
void saveOverDisk(Context& ctx, const std::string& path, const AfterSave& then);

// Files at least this large are read on the worker when only their time
// moved, to tell whether their bytes changed.
inline constexpr int64_t kReadOnWorker = 4 << 20;

// Files at least this large are read again on the worker, so a reload
// never holds up the keys.
inline constexpr int64_t kLoadOnWorker = 1 << 20;

// What a reload does with the buffer read again: runs on the loop with the
// reloaded tab current.
using PutLoaded = std::function<void(Context&, std::unique_ptr<buffer::Buffer>)>;

// Reads the current document's file again, on the worker when it is large
// ("Reloading name…" meanwhile), and hands the new buffer to put; a
// failure is told as "Could not reload: cause". The text is not replaced
// when it was edited or saved while the file was read.
void loadAgain(Context& ctx, PutLoaded put);

// Looks at the current document's file (one status call unless it moved):
// an unmodified document that changed reloads itself, a modified one is
// warned about once, and a deleted file is reported once.
void noticeDisk(Context& ctx);

}  // namespace kiv::ui
