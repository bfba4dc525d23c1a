// Other programs' changes to the files of open documents: asked about
// before a save would overwrite them, and noticed while the editor runs.
#pragma once

#include <cstdint>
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

// Looks at the current document's file (one status call unless it moved):
// an unmodified document that changed reloads itself, a modified one is
// warned about once, and a deleted file is reported once.
void noticeDisk(Context& ctx);

}  // namespace kiv::ui
