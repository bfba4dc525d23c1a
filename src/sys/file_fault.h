// The test seam of sys/file.h (SetFaultHook), as the platform files ask it.
#pragma once

#include <string>

#include "sys/file.h"

namespace kiv::sys {

// True while a hook is set: writes then go in parts of kFaultChunk bytes.
bool FaultHookSet();
// The hook's answer for op on path: 0 to go on, else the error number.
int InjectedFault(FileOp op, const std::string& path);

}  // namespace kiv::sys
