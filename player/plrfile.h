// PlayerFile: the player profile (.PLR) with every game, graphics, sound, control and
// multiplayer option.
// Least form: one shared stand-in that the shell's issues extend section by section; the
// player-profile subsystem replaces it with the real profile.
#pragma once

class PlayerFile {
 public:
  // --- Command line ---------------------------------------------------------------
  // Reads "playerno" and "+gentelem"; the least form reads nothing yet.
  void ParseCommandLine(const char* commandLine);

  // --- Lifecycle ------------------------------------------------------------------
  void Enter();
  // 0 = go on; non-zero makes the game quit.
  int Setup();
  void Restart();
  void Post();
};

PlayerFile& GetPlayerFile();
