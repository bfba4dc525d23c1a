// The pieces of export and browsing, open to tests.
#pragma once

#include <string>
#include <string_view>

#include "sys/result.h"

namespace kiv::web {

// The preview file for a document: ".<name>.kiv-preview.html" beside it when
// that folder takes files, else "kiv-preview-<ns>.html" in the temporary
// folder.
sys::Result<std::string> previewPath(std::string_view docPath);
bool writable(const std::string& dir);
std::string fileURL(std::string_view path);
std::string escapeURLPath(std::string_view path);

}  // namespace kiv::web
