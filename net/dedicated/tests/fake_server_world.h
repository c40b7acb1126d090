// A dedicated server's world for tests: a clock the test moves, a session and a player list
// the test sets, and every call the server makes written to one log, in order.
#pragma once

#include <string>
#include <vector>

#include "net/dedicated/dedicated_server_window.h"
#include "net/dedicated/server_world.h"
#include "shell/game.h"

// Plays the world behind the dedicated server without running a game. Most getters hand back
// public fields that the test sets directly, while the calls that act on the game append a line to
// `log`. ApplyHosting and the phase calls (GameSetup, GameInit, GameRestart, GamePost) also change
// those fields, so the server reads back the effect of its own calls. Texts to players go to
// `sent` instead, so they can be checked apart from the calls. TakeLog and TakeSent empty their
// list as they read it, so each check sees just what happened since the one before.
class FakeServerWorld : public DedicatedServerWorld {
 public:
  double now = 100.0;
  int rate = 60;
  bool hostOk = true;
  std::string sessionName;
  std::string sessionPassword;
  int phase = kPhaseSetup;
  int session = 1;
  int racePhase = 0;
  double sessionTime = 0.0;
  double sessionEnd = 600.0;
  bool allFinished = false;
  int vehicles = 0;
  int joining = 0;
  int maxPlayers = 8;
  int32_t self = 1;
  // The server's own entry has the same node as `self`; a test that changes one has to change the
  // other to keep them in step.
  std::vector<ServerPlayer> players{{"[Server]", 1}};
  std::vector<std::string> log;
  // Texts the server sent: "node: text".
  std::vector<std::string> sent;
  ServerHostingValues hosted;
  bool paused = false;
  int sleeps = 0;
  bool quit = false;

  // The world advances its clock by what the server sleeps, so a loop runs without waiting.
  double Now() override { return now; }
  // With `now` at 100.0, a sleep of 0.5 leaves 100.5. Nothing else in the class moves the clock,
  // so a loop that never sleeps sees time stand still.
  void SleepSeconds(double seconds) override {
    ++sleeps;
    now += seconds;
  }
  int FrameRate() override { return rate; }
  bool QuitRequested() override { return quit; }
  // The attempt is logged even when `hostOk` is false, so a refused host still shows up in the
  // log.
  bool HostSession() override {
    log.push_back("Host");
    return hostOk;
  }
  void ApplyHosting(const ServerHostingValues& values) override {
    log.push_back("Hosting " + values.sessionName);
    hosted = values;
    sessionName = values.sessionName;
    sessionPassword = values.password;
  }
  std::string SessionName() override { return sessionName; }
  std::string SessionPassword() override { return sessionPassword; }
  float Version() override { return 1.006f; }
  void ListScenes(std::vector<OperatorScene>* out) override {
    *out = {{"Alpha 500", "ALPHA", "Alpha Speedway", "Speedway", "1.5 miles"},
            {"Bravo 400", "BRAVO", "Bravo Park", "Road Course", "2.2 miles"}};
  }
  std::string SceneFileOfEvent(const std::string& eventName) override { return eventName; }
  std::string TrackNameOfScene(const std::string& sceneFile) override { return sceneFile + " Track"; }
  // Built from the file name, not looked up in ListScenes: "ALPHA" gives "ALPHA 500", whereas the
  // listed event is "Alpha 500".
  std::string EventNameOfScene(const std::string& sceneFile) override { return sceneFile + " 500"; }
  void SelectScene(const std::string& sceneFile) override { log.push_back("Select " + sceneFile); }
  void ChangeTrack(const std::string& sceneFile) override { log.push_back("ChangeTrack " + sceneFile); }
  void PrepareMultiplayerSlots() override { log.push_back("Slots"); }
  int GamePhase() override { return phase; }
  void GameSetup() override {
    log.push_back("Setup");
    phase = kPhaseSetup;
  }
  void GameInit() override {
    log.push_back("Init");
    phase = kPhaseInit;
  }
  void GameRestart() override {
    log.push_back("Restart");
    phase = kPhaseFrame;
  }
  // Leaves the phase and session times alone; the test moves them itself.
  void GameUpdate() override { log.push_back("Update"); }
  void GamePost() override {
    log.push_back("Post");
    phase = kPhasePost;
  }
  void SetPaused(bool on) override { paused = on; }
  void AdvanceSession() override { log.push_back("AdvanceSession"); }
  int Session() override { return session; }
  int SessionPhase() override { return racePhase; }
  double SessionTime() override { return sessionTime; }
  double SessionEndTime() override { return sessionEnd; }
  bool AllCarsFinished() override { return allFinished; }
  int VehiclesInUse() override { return vehicles; }
  int JoiningClients() override { return joining; }
  std::vector<ServerPlayer> Players() override { return players; }
  int MaxPlayers() override { return maxPlayers; }
  int32_t LocalNode() override { return self; }
  // The first entry with the node wins; `name` is left untouched when there is none.
  bool FindPlayer(int32_t node, std::string* name) override {
    for (const ServerPlayer& p : players) {
      if (p.node == node) {
        *name = p.name;
        return true;
      }
    }
    return false;
  }
  // Succeeds for unknown nodes too, and the player stays in `players` until the test removes it.
  bool BootPlayer(int32_t node) override {
    log.push_back("Boot " + std::to_string(node));
    return true;
  }
  void SendText(const std::string& text, int32_t node) override {
    sent.push_back(std::to_string(node) + ": " + text);
  }

  // The log since the last call, joined with ", ", and cleared.
  std::string TakeLog() {
    std::string out;
    for (const std::string& s : log) out += (out.empty() ? "" : ", ") + s;
    log.clear();
    return out;
  }
  std::string TakeSent() {
    std::string out;
    for (const std::string& s : sent) out += (out.empty() ? "" : " | ") + s;
    sent.clear();
    return out;
  }
};
