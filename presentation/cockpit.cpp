// The cockpit instruments, least form.
#include "presentation/cockpit.h"

CockpitInstruments& GetCockpitInstruments() {
  static CockpitInstruments instruments;
  return instruments;
}
