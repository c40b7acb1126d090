// PlayerFile, least form: the calls the shell makes, with no profile behind them yet.
#include "player/plrfile.h"

PlayerFile& GetPlayerFile() {
  static PlayerFile profile;
  return profile;
}

// --- Command line -----------------------------------------------------------------
void PlayerFile::ParseCommandLine(const char* /*commandLine*/) {}

// --- Lifecycle --------------------------------------------------------------------
void PlayerFile::Enter() {}
int PlayerFile::Setup() { return 0; }
void PlayerFile::Restart() {}
void PlayerFile::Post() {}
