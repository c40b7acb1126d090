// PitMan, least form: every call the lifecycle makes, with no work yet.
#include "race/pitman.h"

#include "shell/call_log.h"

PitMan& GetPitMan() {
  static PitMan manager;
  return manager;
}

void PitMan::Init() {}
void PitMan::Restart() {}
// Noted in the call log, so tests see where race events fall in the frame.
void PitMan::Update() { LogCall("PitMan::Update"); }
void PitMan::Post() {}

// ===== Session changes =====
void PitMan::AssignPitStalls(int /*flag*/) {}
// ===== End of session changes =====
