// vortrek_inst: installs the game from the medium that the registered installation values
// name. It takes no arguments and shows nothing; it reports by its exit status, and each
// failure by one line on standard error (docs/setup-tools.md).
#include <stdlib.h>

#include "setup_tools/installer/installer.h"

int main() {
  // The archive library turns each entry's time through mktime, which looks at the time-zone
  // file again at every call while TZ is unset; named once, it is read once. The zone is the
  // system's either way.
  setenv("TZ", ":/etc/localtime", 0);
  setup::Installer installer;
  return installer.Run();
}
