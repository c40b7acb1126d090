// A settings file that is there but cannot be read as one (random bytes, another kind of
// file) is not replaced silently: a copy named after it with ".bad" added is kept beside it,
// the player is told on stderr (and in the trace), and the caller goes on with the defaults.
#pragma once

#include <string>

// Copies `path` (a game path) to `path` + ".bad", replacing an older copy, and writes "The
// <what> <path> is damaged (<why>): kept as <copy>; the defaults are used" at trace level 1.
// Returns the copy's path, or "" when the copy could not be written (the line then says so).
std::string KeepDamagedFile(const char* path, const char* what, const char* why);
