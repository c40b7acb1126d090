// PitMan, least form: every call the lifecycle makes, with no work yet.
#include "race/pitman.h"

PitMan& GetPitMan() {
  static PitMan manager;
  return manager;
}

void PitMan::Init() {}
void PitMan::Restart() {}
void PitMan::Update() {}
void PitMan::Post() {}

// ===== Session changes =====
void PitMan::AssignPitStalls(int /*flag*/) {}
// ===== End of session changes =====
