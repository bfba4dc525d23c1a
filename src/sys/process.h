// Starting outside programs without waiting for them.
#pragma once

#include <string>
#include <vector>

#include "sys/result.h"

namespace kiv::sys {

// Starts program (looked up on the search path) with args, its standard
// streams connected to nothing and detached from our terminal, and returns at
// once. A failure to start is returned; a background task reaps the program
// when it ends so it leaves nothing behind.
Status run(const std::string& program, const std::vector<std::string>& args);

}  // namespace kiv::sys
