// Renders Markdown examples for the example tables: reads records of a
// decimal byte count, a line feed and that many bytes from stdin, and writes
// each one's HTML fragment back in the same framing. One process serves a
// whole table, so the sanitizer build's start-up is paid once.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "markdown/ast.h"
#include "markdown/html.h"

int main(int argc, char** argv) {
  using namespace kiv::markdown;
  const bool strict = argc > 1 && std::string_view(argv[1]) == "strict";
  const Options opts = strict ? StrictOptions() : Options{};
  std::string header;
  while (std::getline(std::cin, header)) {
    size_t n = std::stoul(header);
    std::string md(n, '\0');
    if (!std::cin.read(md.data(), static_cast<std::streamsize>(n))) return 1;
    Document doc = Parse(md, opts);
    std::string html = RenderHTML(doc, "", false, false, false);
    std::cout << html.size() << '\n' << html;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
