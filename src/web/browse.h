// Writing the page to a file, and the browser preview.
#pragma once

#include <string>

#include "sys/result.h"
#include "web/template.h"

namespace kiv::web {

// Writes the page to req.Output (creating its folders) and returns the
// absolute path written. The document's own file is never overwritten.
sys::Result<std::string> Export(const PageRequest& req);

// What Browse did: the page may be written (Path set) even when no browser
// could show it (Status failed).
struct Browsed {
  std::string Path;
  sys::Status Status;
};

// For people, once Browse failed: "Could not open a browser: <cause>" and
// where the page is, so they can open it themselves; the plain error when
// not even the page was written.
std::string BrowseFailure(const Browsed& b);

// Writes the page to req.Output, or to the preview file for req.Path, and
// opens it in the default browser.
Browsed Browse(const PageRequest& req);

// Removes a preview file written beside a document; any other path is left
// alone.
void CleanupPreview(const std::string& path);

// Records path as a tab's preview file, removing the one it replaces so no
// stale preview is left behind.
void RecordPreview(std::string& previewFile, const std::string& path);

}  // namespace kiv::web
