// Starting outside programs without waiting for them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sys/result.h"

namespace kiv::sys {

// Starts program (looked up on the search path) with args, its standard
// streams connected to nothing and detached from our terminal, and returns at
// once. A failure to start is returned; a background task reaps the program
// when it ends so it leaves nothing behind.
Status run(const std::string& program, const std::vector<std::string>& args);

// As run, then waits at most wait for the program to end, for programs that
// answer quickly whether they did their job (a browser opener). A non-zero
// exit or a death by signal within wait is an error; a program still running
// then counts as working and is reaped later.
Status runChecked(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds wait);

// This process's id.
int64_t ProcessId();
// True while a process with this id exists, whoever owns it.
bool ProcessAlive(int64_t pid);

}  // namespace kiv::sys
