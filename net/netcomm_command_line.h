// Helpers of NetComm's command line that the relaunch shares.
#pragma once

#include <string>

// The text without its double quotes: a game name or password is stored and passed on
// without them, because a joined command line would end the value at the first one.
std::string RemoveDoubleQuotes(const std::string& text);
