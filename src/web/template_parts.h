// The pieces BuildPage is made of, open to tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/ast.h"

namespace kiv::web {

struct tocEntry {
  int Level = 0;
  std::string Text;
  std::string ID;
  bool operator==(const tocEntry&) const = default;
};

struct docStats {
  int64_t Words = 0;
  int64_t Characters = 0;
};

std::string documentTitle(const markdown::Document& doc, std::string_view path);
// How the top bar names the document: its path inside root when it lies
// there, else its file name; "untitled" without a path. A shared page never
// shows where the user keeps their files.
std::string pagePath(std::string_view path, std::string_view root);
std::vector<tocEntry> collectTOC(const markdown::Document& doc);
docStats documentStats(const markdown::Document& doc);
// "1 min", "2 min", ... at 220 words a minute.
std::string readingTime(int64_t words);
std::string commas(int64_t n);
std::string escape(std::string_view text);

}  // namespace kiv::web
