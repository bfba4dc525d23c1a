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
// one when the document has it) and hands it to then, for a request of the
// given kind (one static string per kind). While a request of that kind is
// under way, from the copy until endTextRequest, another is ignored and
// copyText returns false. An edit during the copy starts it again;
// switching documents drops it, and so does Esc until the request ends.
// Esc before the copy is whole shows dropped, when given: a message that
// promised work must not outlive it.
bool copyText(Context& ctx, const char* kind, TextReady then, const char* dropped = nullptr);

// Ends the request of kind once its answer is in, on the loop; false when it
// was dropped meanwhile, and then the answer is not wanted.
bool endTextRequest(Context& ctx, const char* kind);

}  // namespace kiv::ui
