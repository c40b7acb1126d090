// The host's error callback: the engine's errors go to the trace log, except while a race
// frame runs (the frame's own messages must not be interleaved with them).
#include "net/query/host_report.h"
#include "shell/game.h"
#include "shell/trace_log.h"

namespace query {

void HostReport::AddError(int error, const char* message, void*) {
  if (GetGame().GetPhase() == kPhaseFrame) return;
  TRACE(1, "%d %s", error, message != nullptr ? message : "");
}

}  // namespace query
