// FakeOptionsWorld: a world for Options without a running game. Every answer is a public
// field the test sets; every action is recorded by name in order (`calls`) and, where it
// changes what the world answers, changes it (pausing, the control mode, the fader, the
// monitor's pages). The front-end pass answers from a script, one result a pass, and records
// the frame counter and quit flag it was given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "frontend/toolkit/options.h"
#include "frontend/toolkit/options_world.h"
#include "player/career_history.h"

// Stands in for the game behind the OptionsWorld interface, so a test can drive Options one step
// at a time and look at what it asked for. A test sets the public fields, runs Options, then reads
// `calls` and the fields that the overrides wrote. Some overrides, such as ShowMouseCursor,
// GoToPage and SetTimeRate, leave their argument in a field or list without an entry in `calls`,
// so their order against noted calls cannot be read there. Time, keys and the fader do not move by
// themselves; the test changes them between steps.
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
  // Far beyond the clock's starting 0.0, so the session's end is not reached until a test lowers
  // this or raises gameClock.
  double sessionEnd = 1.0e9;
  int runningOrderField = -1;
  bool quitRequested = false;
  bool fieldFixed = false;
  int exitCode = 0;
  bool autoLaunchActive = false;
  int autoLaunchMode = 0;
  // Nothing here empties the list, so a test must clear it between frames or the same presses are
  // answered again.
  std::vector<int> keys;  // this frame's presses
  bool cancelHeld = false;
  bool hasPlayer = true;
  int controlMode = 0;
  int finishState = 0;
  bool inputEnabled = true;
  float fader = 0.0f;
  // Written by SelectTrackside (1) and LeaveScriptedCamera (2 becomes 0); a test sets 2 beforehand
  // to see the scripted camera left.
  int cameraMode = 0;
  bool hasManager = true;
  // Handed back as the bare pointer, so the test's string must live as long as Options may ask for
  // it; null stands for no name.
  const char* topLayer = nullptr;
  const char* currentPage = nullptr;
  std::vector<std::string> pages;  // pages the end-of-session step went to
  bool cursorShown = false;

  // --- Answers of the hand-overs ------------------------------------------------------------
  int frontEndExitCodeSet = 0;  // the last code the bridge set (0 none)
  // Stays -1 until SetTimeRate stores a mode, which lets a test tell "not set" from a mode of 0.
  int timeRate = -1;
  bool playMovies = false;
  bool recordReplays = false;
  bool replayRecording = false;
  bool replayPlayback = false;
  int networkMode = 0;
  bool networkHost = false;
  bool networkAutoMode = false;
  bool resultsEligible = false;
  bool greenGiven = true;
  int movieResult = 0;
  std::vector<std::string> movies;  // movies played, by name
  const char* scenePath = "";
  bool raceCounts = false;
  int playerLaps = 0;
  int playerPlace = 1;
  bool hasPitStart = true;
  Vec3f pitStart{10.0f, 2.0f, 30.0f};
  // Per car: place and laps (cars not listed: place 0, 0 laps); the player's car's id.
  std::vector<int> carPlaces;
  // Checked against its own size, so it may be shorter or longer than carPlaces.
  std::vector<int> carLaps;
  int playerCar = 0;
  int lapTotal = 10;
  int hudPage = -1;
  std::vector<int> hudRequests;
  std::vector<std::pair<int, std::string>> listRows;  // (unique gizmo, text) rows added
  std::vector<std::pair<int, int>> standingsRebuilds;  // (unique gizmo, scope)
  std::vector<std::string> popups;
  std::string timedMessage;
  float timedSeconds = 0.0f;
  int serviceMode = -1;
  float effectsVolume = 0.8f;
  std::vector<std::pair<int, float>> eventSounds;
  std::vector<std::string> soundFiles;
  std::string jetValue;  // the race's "Jet Flyover"
  bool jetLoads = true;
  // Counts ShowJet calls and is not lowered by HideJet, so a repeated show is visible even when
  // jetVisible ends up the same.
  int jetShows = 0;
  bool jetVisible = false;
  bool jetPlaced = false;
  Vec3f jetPosition{};
  CareerHistory history;

  // The front-end passes: results in order (0 once they run out) and what each was given.
  std::deque<int> passResults;
  // Grows in step with passQuitFlags: entry n of both belongs to the same RunFrontEnd call.
  std::vector<int> passCounters;
  std::vector<bool> passQuitFlags;

  // Entries are the names given to Note, which can differ from the method's: SetGamePaused writes
  // "Pause" or "Unpause", PostPlayerRetirement "RetireNow" or "Retire", and
  // PointVehicleListAtProfileVehicle "PointVehicleList".
  std::vector<std::string> calls;
  // Compares whole names with case. After Pause, Unpause, Pause, Count("Pause") is 2. A misspelt
  // name gives 0, so a check that something was not called would pass by mistake.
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
  // A paused game reports no elapsed time while RealFrameTime keeps its value: with both fields at
  // 0.1, pausing gives 0.0 here and 0.1 there.
  double FrameTime() override { return paused ? 0.0 : frameTime; }
  double RealFrameTime() override { return realFrameTime; }
  double GameClock() override { return gameClock; }
  double SessionEndTime() override { return sessionEnd; }
  int RunningOrderField() override { return runningOrderField; }
  bool QuitRequested() override { return quitRequested; }
  void SetFieldFixed(bool fixed) override { fieldFixed = fixed; }

  void DrawFrontEndOverScene() override { Note("DrawFrontEndOverScene"); }
  // Records its arguments first, then takes the next scripted result, lets a quit override it, and
  // keeps the outcome for FrontEndExitCode.
  int RunFrontEnd(int frameCounter, bool quit) override {
    Note("RunFrontEnd");
    passCounters.push_back(frameCounter);
    passQuitFlags.push_back(quit);
    int result = 0;
    // Calling front() or pop_front() on an empty deque is undefined, so a script that has run out
    // must skip this and leave 0.
    if (!passResults.empty()) {
      result = passResults.front();
      passResults.pop_front();
    }
    // Comes after the pop, so a quitting pass still uses up its scripted result. With passResults
    // {3, 4}, a pass with quit returns -1 and the next one without it returns 4.
    if (quit) result = -1;
    exitCode = result;
    return result;
  }
  int FrontEndExitCode() override { return exitCode; }
  void PollInput(double) override { Note("PollInput"); }
  void ServiceSpeech() override { Note("ServiceSpeech"); }
  // Only noted: gameClock stays put, so a test that needs time to pass must raise it itself.
  void AdvanceClock() override { Note("AdvanceClock"); }
  void PumpMessages() override { Note("PumpMessages"); }
  void ShowMouseCursor(bool shown) override { cursorShown = shown; }
  void ResetPages() override { Note("ResetPages"); }
  // Records the request but leaves currentPage alone, so CurrentPageName keeps answering what the
  // test set. The name must not be null, since a std::string is built from it.
  void GoToPage(const char* name) override { pages.emplace_back(name); }
  void OnPageEnter() override { Note("OnPageEnter"); }
  // An immediate rebuild leaves two entries, "RebuildStandings" then "MarkStandings", so counting
  // "MarkStandings" covers both kinds of call.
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
  // Clears the flag so that AutoLaunchActive answers false from here on; autoLaunchMode is kept.
  void AutoLaunchEnd() override {
    Note("AutoLaunchEnd");
    autoLaunchActive = false;
  }

  int KeyPressCount() override { return static_cast<int>(keys.size()); }
  // The index is not checked; it must lie from 0 to KeyPressCount() - 1.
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
    // Just above zero, so the fader reads as having begun to open. The argument is ignored and the
    // value stays at 0.01 until a test raises it.
    fader = 0.01f;
  }
  void SelectTrackside() override {
    Note("SelectTrackside");
    cameraMode = 1;
  }
  void LeaveScriptedCamera() override {
    Note("LeaveScriptedCamera");
    // Only mode 2 is left. After SelectTrackside the mode is 1 and stays 1, though the call is
    // noted either way.
    if (cameraMode == 2) cameraMode = 0;
  }
  void NetworkSessionEnd() override { Note("NetworkSessionEnd"); }
  void CloseTelemetry() override { Note("CloseTelemetry"); }

  void SetSession(int type) override {
    Note("SetSession");
    session = type;
  }
  // Kept apart from exitCode, so FrontEndExitCode still answers the result of the last pass.
  void SetFrontEndExitCode(int code) override { frontEndExitCodeSet = code; }
  void SetTimeRate(int mode) override { timeRate = mode; }
  bool PlayMovies() override { return playMovies; }
  bool RecordReplays() override { return recordReplays; }
  // Holds the mode within 1 to 8, so 0 becomes 1 and 12 becomes 8. SelectGameMode stores its
  // argument unchanged and notes the call, which this does not.
  void SetGameMode(int mode) override { gameMode = std::clamp(mode, 1, 8); }
  void SelectGameMode(int mode) override {
    Note("SelectGameMode");
    gameMode = mode;
  }
  void SetReplayRecording(bool on) override { replayRecording = on; }
  bool IsReplayPlayback() override { return replayPlayback; }
  void SaveProfile() override { Note("SaveProfile"); }
  void RestoreVehicleChoice() override { Note("RestoreVehicleChoice"); }
  int NetworkMode() override { return networkMode; }
  bool IsNetworkHost() override { return networkHost; }
  bool IsNetworkAutoMode() override { return networkAutoMode; }
  void LeaveNetworkSession() override { Note("LeaveNetworkSession"); }
  void NetworkEnterRealtime() override { Note("NetworkEnterRealtime"); }
  void SimulateQualifying() override { Note("SimulateQualifying"); }
  void CareerAdvanceSession() override { Note("CareerAdvanceSession"); }
  // Returns the field itself, so entries that Options adds can be read from `history` afterwards.
  CareerHistory& History() override { return history; }
  // Building a std::string from a null pointer is undefined, hence the empty label for a null
  // file.
  std::string VehicleLabel(const char* vehicleFile) override { return vehicleFile != nullptr ? vehicleFile : ""; }
  bool ResultsEligible() override { return resultsEligible; }
  bool GreenGiven() override { return greenGiven; }
  // The name is listed whatever movieResult says, and that one result answers for every movie
  // until the test changes it.
  int PlayMovie(const char* name) override {
    movies.emplace_back(name);
    return movieResult;
  }
  const char* CurrentScenePath() override { return scenePath; }
  void SelectProfileTrack() override { Note("SelectProfileTrack"); }
  void PointVehicleListAtProfileVehicle() override { Note("PointVehicleList"); }
  void LoadPaintShop() override { Note("LoadPaintShop"); }
  void UnloadPaintShop() override { Note("UnloadPaintShop"); }
  void OpenTelemetry() override { Note("OpenTelemetry"); }
  void SetRaceCounts(bool on) override { raceCounts = on; }
  void ResetSlots() override { Note("ResetSlots"); }
  void ResetInputStates() override { Note("ResetInputStates"); }
  void ResetBlitBatch() override { Note("ResetBlitBatch"); }
  void ClearMessageLog() override { Note("ClearMessageLog"); }
  void SelectOnboardCamera() override { Note("SelectOnboardCamera"); }
  void ResetSetupTemperatures() override { Note("ResetSetupTemperatures"); }

  void SetPlayerDriving() override { Note("SetPlayerDriving"); }
  void ViewPlayerCar() override { Note("ViewPlayerCar"); }
  void SetPlayerAutoControl(uint32_t) override { Note("SetPlayerAutoControl"); }
  void ReloadPlayerSetup() override { Note("ReloadPlayerSetup"); }
  void RestartPlayerSlot() override { Note("RestartPlayerSlot"); }
  void ResetPlayerEngineSpeed() override { Note("ResetPlayerEngineSpeed"); }
  void PlacePlayerOnTrack() override { Note("PlacePlayerOnTrack"); }
  int PlayerLaps() override { return playerLaps; }
  int PlayerPlace() override { return playerPlace; }
  bool PlayerPitStart(Vec3f* position, Mat3f* orientation) override {
    // On failure the two outputs are left untouched, so a caller must look at the result before
    // using them.
    if (!hasPitStart) return false;
    *position = pitStart;
    *orientation = Mat3f{};
    return true;
  }

  // Without a player no car matches, even though playerCar still holds an id.
  bool IsPlayerCar(int car) override { return hasPlayer && car == playerCar; }
  // The sign is tested before the index is used. With carPlaces {2, 1}, car 1 answers 1, while
  // cars -1 and 2 answer 0.
  int CarPlace(int car) override { return car >= 0 && car < static_cast<int>(carPlaces.size()) ? carPlaces[car] : 0; }
  int CarLaps(int car) override { return car >= 0 && car < static_cast<int>(carLaps.size()) ? carLaps[car] : 0; }
  int SessionLapTotal() override { return lapTotal; }
  void CommentaryCarFinished(int) override { Note("CommentaryCarFinished"); }
  // Lists the request without changing hudPage, so a test that wants the page to take effect sets
  // hudPage itself.
  int RequestHudPage(int page) override {
    hudRequests.push_back(page);
    return 0;
  }
  int HudPage() override { return hudPage; }

  void RefreshScreens() override { Note("RefreshScreens"); }
  void SetInSession(bool) override { Note("SetInSession"); }
  void OnPageLeave() override { Note("OnPageLeave"); }
  bool AddListRow(int gizmo, const char* text) override {
    listRows.emplace_back(gizmo, text);
    return true;
  }
  void RebuildStandingsList(int gizmo, int scope) override { standingsRebuilds.emplace_back(gizmo, scope); }
  void ShowMessagePopup(const char* text) override { popups.emplace_back(text); }
  // Keeps only the latest message and its time; an earlier one is overwritten, unlike popups,
  // which pile up in a list.
  void SetTimedMessage(const char* text, float seconds) override {
    timedMessage = text;
    timedSeconds = seconds;
  }
  void SetSoundServiceMode(int mode) override { serviceMode = mode; }
  void PlayMenuMusic() override { Note("PlayMenuMusic"); }
  float EffectsVolume() override { return effectsVolume; }
  void PlayEventSound(int number, float volume) override { eventSounds.emplace_back(number, volume); }
  void PlaySoundFile(const char* name, float) override { soundFiles.emplace_back(name); }

  void SeasonRaceValue(const char*, char* out, size_t size) override {
    // Answers jetValue whatever key is asked for. snprintf cuts the text to fit and ends it with a
    // null: "always" into a size of 4 gives "alw".
    std::snprintf(out, size, "%s", jetValue.c_str());
  }
  bool LoadJet() override {
    Note("LoadJet");
    return jetLoads;
  }
  void ShowJet() override {
    ++jetShows;
    jetVisible = true;
  }
  void HideJet() override { jetVisible = false; }
  void PlaceJet(const Vec3f& position, const Mat3f&) override {
    jetPlaced = true;
    jetPosition = position;
  }

 private:
  void Note(const char* name) { calls.emplace_back(name); }
};

// An Options on a fake world, for one test.
struct OptionsOnFakeWorld {
  // Declared before options so that it is built first and destroyed last; the pointer passed to
  // SetWorld therefore stays valid for the whole life of options.
  FakeOptionsWorld world;
  Options options;
  OptionsOnFakeWorld() { options.SetWorld(&world); }
};
