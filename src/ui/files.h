// The document life cycle: new, open, save, save as, reload, close and quit,
// with the questions they ask before anything is lost.
#pragma once

#include <functional>
#include <string>

#include "buffer/buffer.h"
#include "ui/context.h"

namespace kiv::ui {

// What to do once a save has succeeded; it does not run when the save
// failed or was cancelled.
using AfterSave = std::function<void(Context&)>;

void newDocument(Context& ctx);
// Opens path in a tab, or switches to the tab that has it.
void openPath(Context& ctx, const std::string& path);
// Tells when b was loaded with bytes that are not UTF-8; true if it did.
bool warnInvalidBytes(Context& ctx, const buffer::Buffer& b);

// Saves the current document; as, or a document without a path, asks for
// the file name first.
void save(Context& ctx, bool as, AfterSave then = {});
// Saves to path, asking before it replaces another file.
void doSave(Context& ctx, const std::string& path, AfterSave then = {});
void writeFile(Context& ctx, const std::string& path, const AfterSave& then = {});

void reload(Context& ctx);
void reloadNow(Context& ctx);
// Closes the current document, asking first when it has unsaved changes.
void closeTab(Context& ctx);
// Ends the run, asking first about every modified document.
void tryQuit(Context& ctx);
// The current document as a page in the web browser.
void browse(Context& ctx);

}  // namespace kiv::ui
