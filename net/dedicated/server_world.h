// What the dedicated server's main thread needs of the rest of the program: the clock, the
// network session, the game's phases, the scene list and race control. The game's own
// binding (GameServerWorld) forwards to NetComm, Game, DynMan, Steward and the profile; tests
// put a recording world in its place, so the server's states, votes and read-outs run
// without a display or a network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/dedicated/dedicated_settings.h"

struct OperatorScene;

// The values the settings step hands to the network session and the profile.
struct ServerHostingValues {
  int connectionClass = 1;  // 1 modem, 2 ISDN/slow broadband, 3 broadband, 4 LAN
  int uploadSpeed = 22;
  int maxPlayers = 3;
  std::string sessionName;
  std::string password;
  DedicatedSettings settings;  // the aids, rules and race options as the pages left them
};

// One player record that has a node: the client list's line.
struct ServerPlayer {
  std::string name;
  int32_t node = -1;
};

class DedicatedServerWorld {
 public:
  virtual ~DedicatedServerWorld() = default;

  // Seconds on a steady clock; every timer of the server reads it.
  virtual double Now() = 0;
  virtual void SleepSeconds(double seconds) = 0;
  // The loop's frame rate (frames per second).
  virtual int FrameRate() = 0;
  // The program was asked to end (a signal, the window system).
  virtual bool QuitRequested() = 0;

  // Hosts the session with this machine's record, names that record "[Server]" and adds it.
  virtual bool HostSession() = 0;
  // Why the last HostSession failed, for the operator ("" when not known).
  virtual std::string HostFailure() { return ""; }
  virtual void ApplyHosting(const ServerHostingValues& values) = 0;
  virtual std::string SessionName() = 0;  // "" when none
  virtual std::string SessionPassword() = 0;  // the session's password now ("" when none)
  virtual float Version() = 0;

  // The scenes the events page offers, with their texts.
  virtual void ListScenes(std::vector<OperatorScene>* out) = 0;
  // The scene list: a scene's file name for an event name ("" when none) and the names the
  // status page shows for a scene file.
  virtual std::string SceneFileOfEvent(const std::string& eventName) = 0;
  virtual std::string TrackNameOfScene(const std::string& sceneFile) = 0;
  virtual std::string EventNameOfScene(const std::string& sceneFile) = 0;

  // Loading an event: the scene chosen and made the one to load, the front-end screens
  // refreshed and the session sent on to it.
  virtual void SelectScene(const std::string& sceneFile) = 0;
  virtual void ChangeTrack(const std::string& sceneFile) = 0;
  // Outside the frame phase: multiplayer mode, every slot unused, the vehicle list rebuilt.
  virtual void PrepareMultiplayerSlots() = 0;

  // The game's phases.
  virtual int GamePhase() = 0;
  virtual void GameSetup() = 0;
  virtual void GameInit() = 0;
  virtual void GameRestart() = 0;
  virtual void GameUpdate() = 0;
  virtual void GamePost() = 0;
  virtual void SetPaused(bool paused) = 0;
  // The next session of the profile's sequence, handed to the clients.
  virtual void AdvanceSession() = 0;

  // The session as race control keeps it.
  virtual int Session() = 0;       // 1-4 practice, 5 qualifying, 6 happy hour, 7 race
  virtual int SessionPhase() = 0;  // the race's phase
  virtual double SessionTime() = 0;
  virtual double SessionEndTime() = 0;
  virtual bool AllCarsFinished() = 0;
  // Cars driven by network players.
  virtual int VehiclesInUse() = 0;
  virtual int JoiningClients() = 0;

  // The session's players: records with a node, and the session's maximum.
  virtual std::vector<ServerPlayer> Players() = 0;
  virtual int MaxPlayers() = 0;
  virtual int32_t LocalNode() = 0;
  // A player's name by node (false when no player has that node).
  virtual bool FindPlayer(int32_t node, std::string* name) = 0;
  virtual bool BootPlayer(int32_t node) = 0;
  // A chat text (at most 127 characters) from the server to one node or, with -1, to all.
  virtual void SendText(const std::string& text, int32_t node) = 0;
};
