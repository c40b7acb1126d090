// OptionsWorld: everything of the rest of the game that Options reads and moves. The default
// implementation (options_world.cpp) works on the running game's managers; tests put a fake
// world in its place, so every rule of the bridge runs without starting a session.
#pragma once

#include <cstdint>

class OptionsWorld {
 public:
  virtual ~OptionsWorld() = default;

  // --- Game -------------------------------------------------------------------------------
  virtual int GamePhase() = 0;
  virtual void SetGamePhase(int phase) = 0;
  virtual int SessionType() = 0;
  virtual int SessionPhase() = 0;
  virtual void SetGamePaused(bool paused) = 0;
  // The profile's game mode (1 testing .. 8 career).
  virtual int GameMode() = 0;
  virtual bool IsNetworkGame() = 0;
  // Race control runs the session here (no network client).
  virtual bool IsAuthoritative() = 0;
  // The profile's "No AI Control".
  virtual bool NoAiControl() = 0;
  // This frame's simulation time (0 while paused) and its real time.
  virtual double FrameTime() = 0;
  virtual double RealFrameTime() = 0;
  virtual double GameClock() = 0;
  virtual double SessionEndTime() = 0;
  // Race control's running-order field: -1 when none stands.
  virtual int RunningOrderField() = 0;
  virtual bool QuitRequested() = 0;
  // DynMan's carry-over (field fixed) flag.
  virtual void SetFieldFixed(bool fixed) = 0;

  // --- Front end --------------------------------------------------------------------------
  virtual int RunFrontEnd(int frameCounter, bool quit) = 0;
  virtual int FrontEndExitCode() = 0;
  virtual void PollInput(double dt) = 0;
  virtual void ServiceSpeech() = 0;
  virtual void AdvanceClock() = 0;
  virtual void PumpMessages() = 0;
  virtual void ShowMouseCursor(bool shown) = 0;
  // The screen manager's operations; each does nothing without a manager.
  virtual void ResetPages() = 0;
  virtual void GoToPage(const char* name) = 0;
  virtual void OnPageEnter() = 0;
  // The monitor's standings list (unique gizmo 9): rebuilt at once first when asked, then
  // marked for rebuild.
  virtual void MarkStandings(bool rebuildNow) = 0;
  // The top layer's and the current page's names; null when there is none (or no manager).
  virtual const char* TopLayerName() = 0;
  virtual const char* CurrentPageName() = 0;
  virtual bool HasScreenManager() = 0;

  // --- Auto-launch ------------------------------------------------------------------------
  virtual bool AutoLaunchActive() = 0;
  virtual int AutoLaunchMode() = 0;
  virtual void AutoLaunchReset() = 0;
  virtual void AutoLaunchUpdate() = 0;
  virtual void AutoLaunchEnd() = 0;

  // --- Input ------------------------------------------------------------------------------
  // This frame's key presses (the scan code in the low byte).
  virtual int KeyPressCount() = 0;
  virtual int KeyPress(int index) = 0;
  // "External Signal Cancel" held this frame.
  virtual bool CancelHeld() = 0;

  // --- Sound ------------------------------------------------------------------------------
  virtual void PauseAllSounds() = 0;
  virtual void ResumeAllSounds() = 0;
  virtual void StopAllSounds() = 0;
  virtual void StopAllSpeech() = 0;
  // The audio device's environment (distance fall-off) off.
  virtual void AudioEnvironmentOff() = 0;

  // --- Cars -------------------------------------------------------------------------------
  virtual bool HasPlayer() = 0;
  virtual int PlayerControlMode() = 0;
  virtual void SetPlayerControlMode(int mode) = 0;
  // The player's car's finish state (0 running).
  virtual int PlayerFinishState() = 0;
  // The player vehicle's manual input (the full model's flag).
  virtual void SetPlayerInputEnabled(bool on) = 0;
  // Takes an auto-control reason back from the player's car.
  virtual void ReleasePlayerAutoControl(uint32_t reason) = 0;
  virtual void StopPlayerEngineAndRestart() = 0;
  // The player's car posted as retired with its out reason (applied at once when asked).
  virtual void PostPlayerRetirement(bool applyNow) = 0;
  // Every car's race place set back to its start place.
  virtual void RestoreStartPlaces() = 0;
  virtual void ApplyRacePaintSchemes() = 0;
  // The career's current entrant given its vehicle.
  virtual void GiveCareerEntrantVehicle() = 0;

  // --- Presentation and services ----------------------------------------------------------
  virtual float FaderValue() = 0;
  virtual void ResetFader() = 0;
  virtual void OpenFader(float seconds) = 0;
  // The trackside camera group selected (the manager follows it from the next frame).
  virtual void SelectTrackside() = 0;
  // The camera manager's scripted mode left.
  virtual void LeaveScriptedCamera() = 0;
  virtual void NetworkSessionEnd() = 0;
  // The front end handed the session back to driving (the network layer's resume step).
  virtual void NetworkEnterRealtime() {}
  virtual void CloseTelemetry() = 0;
};

// The running game's world.
OptionsWorld& GetDefaultOptionsWorld();
