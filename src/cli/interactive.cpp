#include "cli/run.h"

namespace kiv::cli {

sys::Status runInteractive(const options&, const std::vector<std::string>&) {
  return sys::Error("the interactive editor is not built yet");
}

}  // namespace kiv::cli
