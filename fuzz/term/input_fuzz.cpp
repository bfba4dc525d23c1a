// Terminal input decoding: any bytes, cut anywhere, with timeouts between
// the pieces, must decode without faults and leave nothing half-held after a
// final timeout.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "term/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the input is cut and whether ^H is erase.
  const uint8_t ctl = data[0];
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  kiv::term::ByteDecoder dec((ctl & 0x80) != 0);
  std::vector<kiv::term::Event> out;
  const size_t step = (ctl & 0x3f) + 1;
  for (size_t i = 0; i < in.size(); i += step) {
    dec.Feed(in.substr(i, step), out);
    if (ctl & 0x40) dec.Timeout(out);
  }
  dec.Timeout(out);
  dec.Timeout(out);
  if (dec.Pending()) __builtin_trap();
  return 0;
}
