// The cockpit instruments, least form.
#include "presentation/cockpit.h"

CockpitInstruments& GetCockpitInstruments() {
  static CockpitInstruments instruments;
  return instruments;
}

// The LCD faces come with the cockpit's read-outs; until then there is no face to choose.
void SetLcdFace(int /*page*/) {}
