// DynMan, least form: every call the lifecycle makes, with no work yet.
#include "vehicles/dynman.h"

#include "shell/force_feedback.h"

DynMan& GetDynMan() {
  static DynMan manager;
  return manager;
}

void DynMan::Enter() {}
void DynMan::Setup() {}
void DynMan::Init() {}
void DynMan::Restart() {}
void DynMan::Update() {
  // ===== Force feedback: felt once per frame while it runs =====
  ForceFeedback& ffb = GetForceFeedback();
  if (ffb.IsRunning()) ffb.Update();
  // ===== End of force feedback =====
}
void DynMan::Post() {}
void DynMan::Exit() {}

// ===== Car values felt through force feedback =====
bool DynMan::HasPlayer() const { return false; }
void DynMan::GetFeltCarValues(FeltCarValues* out) const { *out = FeltCarValues(); }
// ===== End of felt car values =====
