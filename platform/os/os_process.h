// Starting other programs: by an argument vector (posix_spawn, never a shell or a joined
// command line, so a blank or a quote in an argument stays inside it).
#pragma once

#include <string>
#include <vector>

namespace os {

// Starts `argv[0]` (a disk path) with `argv` as its arguments and the game's environment.
// It inherits the standard input, output and error and no other descriptor. The program runs
// on its own: the caller never waits for it, and when it ends it is reaped at once (no zombie
// stays behind). True when the process was made; false for an empty vector or a program that
// cannot be started (missing, not executable).
bool StartProgram(const std::vector<std::string>& argv);

}  // namespace os
