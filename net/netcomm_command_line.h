// Helpers of NetComm's command line that the relaunch shares.
#pragma once

#include <string>
#include <vector>

// The text without its double quotes: a game name or password is stored and passed on
// without them, because a joined command line would end the value at the first one.
std::string RemoveDoubleQuotes(const std::string& text);

// The arguments of a joined command line: an argument that starts with a double quote runs
// to the next double quote (to the end of the line when none follows), without the quotes;
// any other runs to the next blank. The dedicated server's own reader shares it.
std::vector<std::string> SplitArguments(const char* line);
