// SetupManager: the garage setup library (setup folders per track, the session's setup
// choice for the player's car and for the other cars).
// Least form: the calls DynMan makes; the setup library puts the real manager here.
#pragma once

class SetupManager {
 public:
  void PrepareFolders() {}
  void ChooseForPlayer(int /*playerIndex*/) {}
  void ChooseForCars() {}
  // The garage's per-profile data: taken up after a profile is loaded, stored with it.
  void LoadRules() {}
  void SaveRules() {}
};

SetupManager& GetSetupManager();
