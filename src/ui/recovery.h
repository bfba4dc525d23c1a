// Unsaved text kept in recovery files: written when the terminal goes away,
// dropped once the document is safely saved or closed, and offered back
// when a document that has one is opened.
#pragma once

#include <string>

#include "ui/context.h"

namespace kiv::ui {

// Removes this process's recovery file for the document at path (nothing
// for an untitled one).
void dropRecovery(const std::string& path);

// Asks about a recovery file of tab i's document that is newer than the
// file and whose writer has ended: recover it, discard it or keep it.
void offerRecovery(Context& ctx, int i);

}  // namespace kiv::ui
