// Command-line switches ("trace=2", "config=/some/file.ini") in the joined command line,
// where an argument holding a blank stands in double quotes.
#pragma once

#include <string>

// Finds switch `name` (with its "=") as a whole word: at the start of the line, after a
// blank, or at the start of a quoted argument ("mytrace=2" is not "trace=2"). The value runs
// to the end of its argument: the closing quote of a quoted argument, else the next blank;
// a value that itself starts with a double quote runs to the next one. False when the switch
// is not there.
bool FindSwitch(const char* commandLine, const char* name, std::string* value);

// True when the flag `name` ("skipoptions") stands as a whole word: where FindSwitch would
// find it, and ending the argument (or followed by "="). "noskipoptions" and
// "config=/x/skipoptions.ini" hold no flag.
bool HasFlag(const char* commandLine, const char* name);

// Reads a switch value that is a whole decimal integer within [min, max]. False for an empty
// value, trailing text or a number out of range (which is never wrapped or cut).
bool ParseSwitchInt(const std::string& value, long min, long max, int* out);
