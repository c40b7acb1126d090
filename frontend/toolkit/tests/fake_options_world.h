// FakeOptionsWorld: a world for Options without a running game. Every answer is a public
// field the test sets; every action is recorded by name in order (`calls`) and, where it
// changes what the world answers, changes it (pausing, the control mode, the fader, the
// monitor's pages). The front-end pass answers from a script, one result a pass, and records
// the frame counter and quit flag it was given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "frontend/toolkit/options.h"
#include "frontend/toolkit/options_world.h"

class FakeOptionsWorld : public OptionsWorld {
 public:
  // --- Answers ------------------------------------------------------------------------------
  int phase = 5;
  int session = 7;
  int sessionPhase = 5;
  bool paused = false;
  int gameMode = 2;
  bool network = false;
  bool authoritative = true;
  bool noAiControl = false;
  double frameTime = 0.1;
  double realFrameTime = 0.1;
  double gameClock = 0.0;
  double sessionEnd = 1.0e9;
  int runningOrderField = -1;
  bool quitRequested = false;
  bool fieldFixed = false;
  int exitCode = 0;
  bool autoLaunchActive = false;
  int autoLaunchMode = 0;
  std::vector<int> keys;  // this frame's presses
  bool cancelHeld = false;
  bool hasPlayer = true;
  int controlMode = 0;
  int finishState = 0;
  bool inputEnabled = true;
  float fader = 0.0f;
  int cameraMode = 0;
  bool hasManager = true;
  const char* topLayer = nullptr;
  const char* currentPage = nullptr;
  std::vector<std::string> pages;  // pages the end-of-session step went to
  bool cursorShown = false;

  // The front-end passes: results in order (0 once they run out) and what each was given.
  std::deque<int> passResults;
  std::vector<int> passCounters;
  std::vector<bool> passQuitFlags;

  std::vector<std::string> calls;
  int Count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }
  bool Called(const std::string& name) const { return Count(name) > 0; }

  // --- The world ----------------------------------------------------------------------------
  int GamePhase() override { return phase; }
  void SetGamePhase(int p) override {
    Note("SetGamePhase");
    phase = p;
  }
  int SessionType() override { return session; }
  int SessionPhase() override { return sessionPhase; }
  void SetGamePaused(bool p) override {
    Note(p ? "Pause" : "Unpause");
    paused = p;
  }
  int GameMode() override { return gameMode; }
  bool IsNetworkGame() override { return network; }
  bool IsAuthoritative() override { return authoritative; }
  bool NoAiControl() override { return noAiControl; }
  double FrameTime() override { return paused ? 0.0 : frameTime; }
  double RealFrameTime() override { return realFrameTime; }
  double GameClock() override { return gameClock; }
  double SessionEndTime() override { return sessionEnd; }
  int RunningOrderField() override { return runningOrderField; }
  bool QuitRequested() override { return quitRequested; }
  void SetFieldFixed(bool fixed) override { fieldFixed = fixed; }

  int RunFrontEnd(int frameCounter, bool quit) override {
    Note("RunFrontEnd");
    passCounters.push_back(frameCounter);
    passQuitFlags.push_back(quit);
    int result = 0;
    if (!passResults.empty()) {
      result = passResults.front();
      passResults.pop_front();
    }
    if (quit) result = -1;
    exitCode = result;
    return result;
  }
  int FrontEndExitCode() override { return exitCode; }
  void PollInput(double) override { Note("PollInput"); }
  void ServiceSpeech() override { Note("ServiceSpeech"); }
  void AdvanceClock() override { Note("AdvanceClock"); }
  void PumpMessages() override { Note("PumpMessages"); }
  void ShowMouseCursor(bool shown) override { cursorShown = shown; }
  void ResetPages() override { Note("ResetPages"); }
  void GoToPage(const char* name) override { pages.emplace_back(name); }
  void OnPageEnter() override { Note("OnPageEnter"); }
  void MarkStandings(bool rebuildNow) override {
    if (rebuildNow) Note("RebuildStandings");
    Note("MarkStandings");
  }
  const char* TopLayerName() override { return topLayer; }
  const char* CurrentPageName() override { return currentPage; }
  bool HasScreenManager() override { return hasManager; }

  bool AutoLaunchActive() override { return autoLaunchActive; }
  int AutoLaunchMode() override { return autoLaunchMode; }
  void AutoLaunchReset() override { Note("AutoLaunchReset"); }
  void AutoLaunchUpdate() override { Note("AutoLaunchUpdate"); }
  void AutoLaunchEnd() override {
    Note("AutoLaunchEnd");
    autoLaunchActive = false;
  }

  int KeyPressCount() override { return static_cast<int>(keys.size()); }
  int KeyPress(int index) override { return keys[index]; }
  bool CancelHeld() override { return cancelHeld; }

  void PauseAllSounds() override { Note("PauseAllSounds"); }
  void ResumeAllSounds() override { Note("ResumeAllSounds"); }
  void StopAllSounds() override { Note("StopAllSounds"); }
  void StopAllSpeech() override { Note("StopAllSpeech"); }
  void AudioEnvironmentOff() override { Note("AudioEnvironmentOff"); }

  bool HasPlayer() override { return hasPlayer; }
  int PlayerControlMode() override { return controlMode; }
  void SetPlayerControlMode(int mode) override {
    Note("SetPlayerControlMode");
    controlMode = mode;
  }
  int PlayerFinishState() override { return finishState; }
  void SetPlayerInputEnabled(bool on) override { inputEnabled = on; }
  void ReleasePlayerAutoControl(uint32_t) override { Note("ReleasePlayerAutoControl"); }
  void StopPlayerEngineAndRestart() override { Note("StopPlayerEngineAndRestart"); }
  void PostPlayerRetirement(bool applyNow) override { Note(applyNow ? "RetireNow" : "Retire"); }
  void RestoreStartPlaces() override { Note("RestoreStartPlaces"); }
  void ApplyRacePaintSchemes() override { Note("ApplyRacePaintSchemes"); }
  void GiveCareerEntrantVehicle() override { Note("GiveCareerEntrantVehicle"); }

  float FaderValue() override { return fader; }
  // The fader as the letterbox moves it: reset to 0, opening from the next frame on.
  void ResetFader() override {
    Note("ResetFader");
    fader = 0.0f;
  }
  void OpenFader(float) override {
    Note("OpenFader");
    fader = 0.01f;
  }
  void SelectTrackside() override {
    Note("SelectTrackside");
    cameraMode = 1;
  }
  void LeaveScriptedCamera() override {
    Note("LeaveScriptedCamera");
    if (cameraMode == 2) cameraMode = 0;
  }
  void NetworkSessionEnd() override { Note("NetworkSessionEnd"); }
  void CloseTelemetry() override { Note("CloseTelemetry"); }

 private:
  void Note(const char* name) { calls.emplace_back(name); }
};

// An Options on a fake world, for one test.
struct OptionsOnFakeWorld {
  FakeOptionsWorld world;
  Options options;
  OptionsOnFakeWorld() { options.SetWorld(&world); }
};
