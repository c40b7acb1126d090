// The bridge's hand-overs between the menus and driving, as the front-end pass calls them.
// Each is noted in the call log; what they move of the game comes with the session monitor
// and the hand-over to driving.
#include "frontend/toolkit/options.h"
#include "shell/call_log.h"

int Options::ShowSessionMonitor(bool /*reset*/) {
  LogCall("Options::ShowSessionMonitor");
  return 0;
}

int Options::PlayEventMovies() {
  LogCall("Options::PlayEventMovies");
  return 0;
}

int Options::ReturnToRealtime() {
  LogCall("Options::ReturnToRealtime");
  return 0;
}

int Options::EnterMonitorFrame() {
  LogCall("Options::EnterMonitorFrame");
  return 0;
}
