// OSMan: the operating-system manager (single instance, start checks, windows, message
// pump).
// Least form: no windows and no checks yet; the shell's windows issue puts the real OSMan
// here.
#pragma once

class OSMan {
 public:
  // 0 = go on, 1 = stop (called from Game::Start).
  int Enter();
  void Exit();
  // -1 when the quit message arrived, else 0.
  int PumpMessages();
};

OSMan& GetOSMan();
