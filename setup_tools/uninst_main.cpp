// vortrek_uninst: removes the installation that the registered installation values name,
// as its install manifests list it, and tells the user which files stay behind. It takes
// no arguments (docs/setup-tools.md).
#include "setup_tools/uninstaller/uninstaller.h"

int main() {
  setup::Uninstaller uninstaller;
  return uninstaller.Run();
}
