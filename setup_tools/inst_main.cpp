// vortrek_inst: installs the game from the medium that the registered installation values
// name. It takes no arguments, shows and prints nothing, and reports by its exit status
// (docs/setup-tools.md).
#include "setup_tools/installer/installer.h"

int main() {
  setup::Installer installer;
  return installer.Run();
}
