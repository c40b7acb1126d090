// OSMan, least form: the lifecycle's calls, with no windows behind them yet.
#include "shell/osman.h"

OSMan& GetOSMan() {
  static OSMan os;
  return os;
}

int OSMan::Enter() { return 0; }
void OSMan::Exit() {}
int OSMan::PumpMessages() { return 0; }
