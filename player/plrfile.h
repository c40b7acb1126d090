// PlayerFile: the player profile (.PLR) with every game, graphics, sound, control and
// multiplayer option. Its keys (player/profile_keys.h) are named members grouped by the
// file's sections; readers use them directly and write through their clamping setters.
// Reading and writing the profile file come later: for now every key keeps its default
// until code sets it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/profile_keys.h"

class PlayerFile : public PlayerFileKeys {
 public:
  PlayerFile() = default;

  // --- Command line ---------------------------------------------------------------
  // Reads "playerno" (races without a local car) and "+gentelem" (DynMan writes the
  // telemetry channel files).
  void ParseCommandLine(const char* commandLine);
  bool IsPlayerless() const { return playerless_; }
  void SetPlayerless(bool on) { playerless_ = on; }

  // --- Lifecycle ------------------------------------------------------------------
  // Until profiles are loaded, Enter gives the controls the keyboard preset's bindings.
  void Enter();
  // 0 = go on; non-zero makes the game quit.
  int Setup();
  void Restart();
  void Post();

  // Sets the binding of every control that controls preset `preset` names (1 keyboard,
  // 2 first controller, 3 second controller); the others keep theirs.
  void ApplyPresetBindings(int preset);
  // Every numeric key and binding back to its default, then the keyboard preset's bindings,
  // as a new profile has them (tests).
  void ResetToDefaults();

  // Milliseconds the message pump sleeps while the window is inactive: -1 (no sleep) on a
  // dedicated server, 0 when this machine hosts a network game, otherwise "Inactive Sleep
  // Time".
  int GetInactiveSleep() const;

  // --- Derived values -----------------------------------------------------------------
  // The vehicle class filter ("Allowed Vehicles") of a game mode ("" outside 0..8).
  const char* GetVehicleFilter(int gameMode) const;
  // The folder of "Scene File": its text up to and including the last separator ("" when
  // it has none), cut to size - 1 characters.
  void GetSceneFolder(char* out, size_t size) const;
  // The player's name, at most size-1 characters.
  void GetProfileName(char* out, size_t size) const;

  static constexpr size_t kProfileNameSize = 64;

 private:
  bool playerless_ = false;
  // The profile's name; no key holds it (the profile file is named after it).
  char profileName_[kProfileNameSize] = "Player";
};

PlayerFile& GetPlayerFile();
