// Unsaved text kept in recovery files: written a little after typing stops
// (and now and then while it goes on) and when the terminal goes away,
// dropped once the document is safely saved or closed, and offered back
// when a document that has one is opened.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "ui/context.h"

namespace kiv::ui {

struct Tab;

// How long typing must pause before the text is copied aside, and the
// longest it goes uncopied (in time, and in changes) while typing never
// pauses.
inline constexpr std::chrono::seconds kKeepIdle{2};
inline constexpr std::chrono::seconds kKeepEvery{4};
inline constexpr uint64_t kKeepChanges = 200;

// Copies the text of every modified document whose copy is due to its
// recovery file, on the worker; drops the copies of documents that are no
// longer modified. Returns when a copy is next due (max() when none is).
std::chrono::steady_clock::time_point keepRecovery(Context& ctx, std::chrono::steady_clock::time_point now);

// Removes this process's recovery file kept under name (recoveryName), on
// the worker, so it comes after every write queued before.
void dropRecovery(Context& ctx, const std::string& name);
// As dropRecovery, for a tab that is being closed or saved.
void dropRecovery(Context& ctx, Tab& t);

// Asks about a recovery file of tab i's document that is newer than the
// file and whose writer has ended: recover it, discard it or keep it.
void offerRecovery(Context& ctx, int i);

// Asks about the recovery files that untitled documents (and text read
// from standard input) of runs that ended left behind, newest first: a
// recovered one opens as a modified untitled document.
void offerUntitledRecovery(Context& ctx);

}  // namespace kiv::ui
