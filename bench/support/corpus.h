// The shared benchmark documents, in the folder $KIV_CORPUS names
// (scripts/bench.sh checks it and sets it for `make bench`).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kiv::bench {

inline std::string CorpusPath(const std::string& name) {
  const char* dir = std::getenv("KIV_CORPUS");
  if (dir == nullptr || *dir == '\0') {
    std::fprintf(stderr, "KIV_CORPUS is not set: name the folder of the benchmark documents\n");
    std::exit(1);
  }
  return std::string(dir) + "/" + name;
}

// The document's bytes; empty when it cannot be read.
inline std::string ReadCorpus(const std::string& name) {
  std::ifstream in(CorpusPath(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace kiv::bench
