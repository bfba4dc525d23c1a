// The current document's text for work off the loop, copied without
// holding up the keys: a short document at once, a long one a slice per
// turn of the loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kiv::ui {

class Context;

// Runs on the loop once the copy is whole; the document is then still the
// current one, at the version copied.
using TextReady = std::function<void(Context&, std::shared_ptr<const std::string> text)>;

// Copies the current document's text (lines joined by "\n", with the final
// one when the document has it) and hands it to then. An edit during the
// copy starts it again; switching documents or Esc drops it.
void copyText(Context& ctx, TextReady then);

}  // namespace kiv::ui
