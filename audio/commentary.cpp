// Commentary, least form: every call the lifecycle makes, with no work yet.
#include "audio/commentary.h"

#include "shell/call_log.h"

Commentary& GetCommentary() {
  static Commentary manager;
  return manager;
}

void Commentary::Init() {}
void Commentary::Restart() {}
void Commentary::Update(int flag) {
  if (flag != 0) LogCall("Commentary::Update(forced)");
}
void Commentary::PostManualControlWarning() { LogCall("Commentary::PostManualControlWarning"); }
void Commentary::OnRaceEvent(int /*kind*/, int /*value*/) { LogCall("Commentary::OnRaceEvent"); }
void Commentary::OnVehicleEvent(Vehicle* /*vehicle*/, int /*event*/) { LogCall("Commentary::OnVehicleEvent"); }
