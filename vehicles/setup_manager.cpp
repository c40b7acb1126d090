// The setup library, least form.
#include "vehicles/setup_manager.h"

SetupManager& GetSetupManager() {
  static SetupManager manager;
  return manager;
}
