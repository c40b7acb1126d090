// OptionsWorld: everything of the rest of the game that Options reads and moves. The default
// implementation (options_world.cpp) works on the running game's managers; tests put a fake
// world in its place, so every rule of the bridge runs without starting a session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/math/math_types.h"

class CareerHistory;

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
  // The screens over the scene drawn this frame, when the last pass left them to it.
  virtual void DrawFrontEndOverScene() = 0;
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
  virtual void CloseTelemetry() = 0;

  // --- Hand-overs between the menus and driving -------------------------------------------
  virtual void SetSession(int type) = 0;
  virtual void SetFrontEndExitCode(int code) = 0;
  // The game clock's rate mode: 0 real time, 1 fast (30), 2 slow (0.12).
  virtual void SetTimeRate(int mode) = 0;
  // The profile's "Play Movies" and "Record Replays".
  virtual bool PlayMovies() = 0;
  virtual bool RecordReplays() = 0;
  // The profile's game mode set, clamped to the key's range.
  virtual void SetGameMode(int mode) = 0;
  // The game mode selected with its settings copied (PlayerFile::SelectGameMode).
  virtual void SelectGameMode(int mode) = 0;
  virtual void SetReplayRecording(bool on) = 0;
  virtual bool IsReplayPlayback() = 0;
  virtual void SaveProfile() = 0;
  virtual void RestoreVehicleChoice() = 0;
  // The network session's mode (0 none, 1 dedicated host, 2 player host, 3 client, 4 joining).
  virtual int NetworkMode() = 0;
  virtual bool IsNetworkHost() = 0;
  virtual bool IsNetworkAutoMode() = 0;
  virtual void LeaveNetworkSession() = 0;
  // A connected client's resume step on the way back to driving.
  virtual void NetworkEnterRealtime() = 0;
  // The whole field's qualifying simulated.
  virtual void SimulateQualifying() = 0;
  // The career's session advanced (it tells each participant's career first).
  virtual void CareerAdvanceSession() = 0;
  // The profile's championship history.
  virtual CareerHistory& History() = 0;
  // A vehicle file's label (its definition's maker; "" when unknown).
  virtual std::string VehicleLabel(const char* vehicleFile) = 0;
  // Race control's standings flag: the session has run far enough to count.
  virtual bool ResultsEligible() = 0;
  // Race control gave the race its green flag (a race left before it was never run).
  virtual bool GreenGiven() = 0;
  // A movie of the movie folder by name: 0 played, else its failure.
  virtual int PlayMovie(const char* name) = 0;
  // The scene list's current entry's path ("" without one).
  virtual const char* CurrentScenePath() = 0;
  // The scene list selects the profile's current track.
  virtual void SelectProfileTrack() = 0;
  // The vehicle list's cursor on the profile's current vehicle.
  virtual void PointVehicleListAtProfileVehicle() = 0;
  virtual void LoadPaintShop() = 0;
  virtual void UnloadPaintShop() = 0;
  virtual void OpenTelemetry() = 0;
  // The championship history counts the race being started.
  virtual void SetRaceCounts(bool on) = 0;
  virtual void ResetSlots() = 0;
  virtual void ResetInputStates() = 0;
  virtual void ResetBlitBatch() = 0;
  virtual void ClearMessageLog() = 0;
  virtual void SelectOnboardCamera() = 0;
  // The vehicle setup's stored temperatures reset.
  virtual void ResetSetupTemperatures() = 0;

  // --- The player's car on the way back to driving -----------------------------------------
  // Local input, in-car graphics and physics stepping.
  virtual void SetPlayerDriving() = 0;
  virtual void ViewPlayerCar() = 0;
  virtual void SetPlayerAutoControl(uint32_t reason) = 0;
  virtual void ReloadPlayerSetup() = 0;
  virtual void RestartPlayerSlot() = 0;
  virtual void ResetPlayerEngineSpeed() = 0;
  virtual void PlacePlayerOnTrack() = 0;
  // Laps completed and race place (1 the leader) of the player's car (0 without one).
  virtual int PlayerLaps() = 0;
  virtual int PlayerPlace() = 0;
  // The pit start position of the player's car; false without one.
  virtual bool PlayerPitStart(Vec3f* position, Mat3f* orientation) = 0;

  // --- Cars in a race ----------------------------------------------------------------------
  virtual bool IsPlayerCar(int car) = 0;
  virtual int CarPlace(int car) = 0;
  virtual int CarLaps(int car) = 0;
  virtual int SessionLapTotal() = 0;
  virtual void CommentaryCarFinished(int car) = 0;
  virtual int RequestHudPage(int page) = 0;
  virtual int HudPage() = 0;

  // --- Screens, sound and messages ---------------------------------------------------------
  virtual void RefreshScreens() = 0;
  virtual void SetInSession(bool on) = 0;
  virtual void OnPageLeave() = 0;
  // One of the application's select boxes (unique gizmo) gets a row of `text`, its last row
  // selected with notification; false when there is no such list.
  virtual bool AddListRow(int gizmo, const char* text) = 0;
  virtual void RebuildStandingsList(int gizmo, int scope) = 0;
  virtual void ShowMessagePopup(const char* text) = 0;
  virtual void SetTimedMessage(const char* text, float seconds) = 0;
  virtual void SetSoundServiceMode(int mode) = 0;
  virtual void PlayMenuMusic() = 0;
  virtual float EffectsVolume() = 0;
  virtual void PlayEventSound(int number, float volume) = 0;
  // A sound file of the sound folder, once.
  virtual void PlaySoundFile(const char* name, float volume) = 0;

  // --- The jet fly-over --------------------------------------------------------------------
  // The current race's season-race value of `key` ("" when it has none).
  virtual void SeasonRaceValue(const char* key, char* out, size_t size) = 0;
  // Loads the fly-over from the season's tracks folder; false when it could not be loaded.
  virtual bool LoadJet() = 0;
  virtual void ShowJet() = 0;
  virtual void HideJet() = 0;
  virtual void PlaceJet(const Vec3f& position, const Mat3f& orientation) = 0;
};

// The running game's world.
OptionsWorld& GetDefaultOptionsWorld();

// A test's stand-in for the player: the running game's world calls it at each input poll,
// just before the devices are read, so that it can move the pointer, press and release
// buttons or queue keys as a player would between two frames. Empty (the default) leaves
// the poll as it is.
void SetOptionsInputFeed(std::function<void()> feed);
