// The bridge's hand-overs between the menus and driving, as the front-end pass calls them.
// What they move of the game comes with the session monitor and the hand-over to driving;
// until then each is a step that changes nothing.
#include "frontend/toolkit/options.h"

int Options::ShowSessionMonitor(bool /*reset*/) { return 0; }
int Options::PlayEventMovies() { return 0; }
int Options::ReturnToRealtime() { return 0; }
int Options::EnterMonitorFrame() { return 0; }
