// Starting other programs: by an argument vector (posix_spawn or exec, never a shell or a
// joined command line, so a blank or a quote in an argument stays inside it).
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

// Replaces the running program with `argv[0]` (a disk path, never looked up on PATH), given
// `argv` as its arguments and the game's environment. The new program keeps the process id,
// the current folder and the standard input, output and error; every other descriptor is
// closed on the exec, and the signal mask is emptied. Buffered stdio output is flushed
// first. Returns only when the exec failed: false, with the reason in `error` (when given).
// A missing or not executable program changes nothing; a later failure of the exec itself
// leaves the descriptors open, marked close-on-exec.
bool ReplaceProgram(const std::vector<std::string>& argv, std::string* error = nullptr);

}  // namespace os
