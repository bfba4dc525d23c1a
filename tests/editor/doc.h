// A view over a small document, for tests.
#pragma once

#include <memory>
#include <string>

#include "buffer/buffer.h"
#include "editor/options.h"
#include "editor/view.h"

namespace kiv::editor {

// view receives raw pointers to buf and opts, which are declared before it and are therefore built
// before it.
struct Doc {
  explicit Doc(std::string text, int width = 80, int height = 24, Options o = Options())
      : buf(std::move(buffer::FromBytes(std::move(text)).value())), opts(o), view(buf.get(), &opts) {
    view.Width = width;
    view.Height = height;
  }
  // A copy would leave its view pointing at the source's buffer and options.
  Doc(const Doc&) = delete;

  std::unique_ptr<buffer::Buffer> buf;
  Options opts;
  View view;
};

inline Options NoWrap() {
  Options o;
  o.Wrap = false;
  return o;
}

}  // namespace kiv::editor
