// The shared benchmark documents: in $KIV_CORPUS, else in build/corpus,
// where `make bench` builds them.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kiv::bench {

inline std::string CorpusPath(const std::string& name) {
  const char* dir = std::getenv("KIV_CORPUS");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "build/corpus") + "/" + name;
}

// The document's bytes; empty when it cannot be read.
inline std::string ReadCorpus(const std::string& name) {
  std::ifstream in(CorpusPath(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace kiv::bench
