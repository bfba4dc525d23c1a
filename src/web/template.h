// The self-contained HTML page: the document's HTML fragment wrapped in a
// fixed page with its own stylesheet and script, a top bar, a contents
// sidebar, a header with statistics and tags, and a footer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "markdown/ast.h"
#include "markdown/options.h"

namespace kiv::web {

// What Render, Export and Browse are asked for. Callers normally set only
// Source, Path, Output, Options and at most Theme.
struct PageRequest {
  std::string_view Source;
  std::string Path;    // the document's path; may be empty
  // The vault folder the document lies in: the page names the document by
  // its path inside it. Empty or elsewhere: by its file name alone.
  std::string Root;
  std::string Title;   // empty: taken from the document
  std::string Output;  // Export: the file; Browse: empty picks the preview file
  std::string Theme;   // "light", "dark" or "auto" (empty)
  bool Wide = false;
  bool NoTOC = false;
  // Absent: every switch on except hard breaks, raw HTML allowed.
  std::optional<markdown::Options> Options;
};

// The whole page for req.
std::string Render(const PageRequest& req);

// Wraps a rendered fragment of doc in the page. An empty title is derived
// from the document and its path; root is as PageRequest's.
std::string BuildPage(const markdown::Document& doc, std::string_view fragment, std::string_view title,
                      std::string_view path, std::string_view root, std::string_view theme, bool showContents,
                      bool showStats, bool wide);

}  // namespace kiv::web
