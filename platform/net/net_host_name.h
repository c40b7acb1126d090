// This machine's host name, as the system knows it.
#pragma once

#include <string>

namespace net {

// At most 256 characters; empty when the system gives none.
std::string HostName();

}  // namespace net
