// Writing the current document as one HTML page: the prompt and the step
// "/export PATH" shares with it.
#pragma once

#include <string>
#include <string_view>

namespace kiv::ui {

class Context;

void promptExport(Context& ctx);
// Writes the page to path; never over an open document's file, and only
// after asking over any other existing file.
void exportTo(Context& ctx, const std::string& path);
// The page's default name for a document: notes.md gives notes.html, a
// document without a name export.html, and x.html, which would be written
// over itself, x.export.html.
std::string defaultExportPath(std::string_view docPath);

}  // namespace kiv::ui
