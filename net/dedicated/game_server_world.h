// The dedicated server's world in the running program (the managers themselves).
#pragma once

#include "net/dedicated/server_world.h"

// Ties the DedicatedServerWorld interface to the running game. The class declares no data members
// and no constructor, so nothing it reports is kept here. Its calls cover the clock and frame
// rate, hosting, the choice of scene and track, the game's setup and frame steps, the session's
// progress, and the players with their chat. Scenes are addressed by scene file and players by
// node number. A signature changed in the base must change here too, since override turns a
// mismatch into a compile error.
class GameServerWorld final : public DedicatedServerWorld {
 public:
  double Now() override;
  void SleepSeconds(double seconds) override;
  int FrameRate() override;
  bool QuitRequested() override;
  bool HostSession() override;
  std::string HostFailure() override;
  void ApplyHosting(const ServerHostingValues& values) override;
  std::string SessionName() override;
  std::string SessionPassword() override;
  float Version() override;
  void ListScenes(std::vector<OperatorScene>* out) override;
  std::string SceneFileOfEvent(const std::string& eventName) override;
  std::string TrackNameOfScene(const std::string& sceneFile) override;
  std::string EventNameOfScene(const std::string& sceneFile) override;
  void SelectScene(const std::string& sceneFile) override;
  void ChangeTrack(const std::string& sceneFile) override;
  void PrepareMultiplayerSlots() override;
  int GamePhase() override;
  void GameSetup() override;
  void GameInit() override;
  void GameRestart() override;
  void GameUpdate() override;
  void GamePost() override;
  void SetPaused(bool paused) override;
  void AdvanceSession() override;
  int Session() override;
  int SessionPhase() override;
  double SessionTime() override;
  double SessionEndTime() override;
  bool AllCarsFinished() override;
  int VehiclesInUse() override;
  int JoiningClients() override;
  std::vector<ServerPlayer> Players() override;
  int MaxPlayers() override;
  int32_t LocalNode() override;
  bool FindPlayer(int32_t node, std::string* name) override;
  bool BootPlayer(int32_t node) override;
  void SendText(const std::string& text, int32_t node) override;
};
