// This machine's host name.
#include "platform/net/net_host_name.h"

#include <unistd.h>

#include <cstring>

namespace net {

std::string HostName() {
  char name[257] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  name[sizeof name - 1] = '\0';
  return std::string(name, strnlen(name, 256));
}

}  // namespace net
