// Steward, least form: every call the lifecycle makes, with no work yet.
#include "race/steward.h"

Steward& GetSteward() {
  static Steward manager;
  return manager;
}

void Steward::Setup() {}
void Steward::Init() {}
void Steward::Restart() {}
void Steward::Update() {}
void Steward::Post() {}

// ===== Session changes =====
void Steward::ResetForPhase() {}
// ===== End of session changes =====
