// Options: the bridge between the game's lifecycle and its front end. Setup runs front-end
// rounds until the player starts a session or quits; during a session GetNextState decides
// once a frame whether the loop goes on, restarts the session or ends it, runs the front end
// over the session (the monitor) and owns the quit and restart confirmations, the countdown
// that leaves real-time driving and the end-of-session step. The screens, race control and
// networking move through it between the menus, the monitor and driving; it keeps the
// winner's finish timer and the pre-race jet fly-over (options_bridge.cpp, options_race.cpp).
// Everything it reads and moves of the rest of the game goes through an OptionsWorld
// (options_world.h), the running game's unless a test sets its own.
#pragma once

#include <memory>
#include <string>

#include "frontend/toolkit/options_world.h"

class ScreenItem;

class Options {
 public:
  // The next lifecycle state after a frame.
  static constexpr int kStateRestart = 4;
  static constexpr int kStateRun = 5;
  static constexpr int kStateEndSession = 6;
  // Quit states.
  static constexpr int kQuitNone = 0;
  static constexpr int kQuitNow = 1;
  static constexpr int kQuitConfirm = 2;
  // Front-end input contexts (GetFrontEndInputContext).
  static constexpr int kInputDriving = 0;
  static constexpr int kInputMonitor = 1;
  static constexpr int kInputGarage = 2;
  static constexpr int kInputChat = 3;
  static constexpr float kDefaultLeaveDelay = 5.0f;
  // Seconds left of the leave countdown when the letterbox bars come in, and how long they take.
  static constexpr float kFadeAt = 2.5f;
  static constexpr float kFadeTime = 0.5f;
  // The popups' growth per second of real time.
  static constexpr float kPopupRate = 6.0f;

  Options();
  ~Options();
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;

  // nullptr restores the running game's world.
  void SetWorld(OptionsWorld* world) { world_ = world; }
  OptionsWorld& World() const;

  // --- Lifecycle --------------------------------------------------------------------------
  // "skipoptions" (a whole word) sets skip mode: no front end at all.
  void ParseCommandLine(const char* commandLine);
  bool IsSkipMode() const { return skipMode_ != 0; }
  // Front-end rounds: 0 = go on into a session, 1 = quit the program.
  int Setup();
  // Makes the quit and restart popups.
  void Init();
  void Restart();
  // The counter cleared, the popups destroyed, the jet reset and forgotten with its scene, the
  // finish timer stopped; in career mode the player's car's wear of the session goes to the
  // career.
  void Post();
  // Once a frame: kStateRun, kStateRestart or kStateEndSession (the Game phase otherwise).
  int GetNextState();
  // The front end is drawn over the session: the frame loop runs no presentation. A replay
  // played under its controls is the exception: its scene is drawn and the screens go over it.
  bool IsPaused() const { return monitorMode_ && !World().IsReplayPlayback(); }

  // --- Requests ---------------------------------------------------------------------------
  void RequestStart() { startRequest_ = true; }
  void RequestRestart() { restartRequest_ = true; }
  bool IsRestartRequested() const { return restartRequest_; }
  // The network session is over (its connection lost): the session ends at the next frame.
  void RequestEnd();
  bool IsEndRequested() const { return endRequested_; }
  // The next Setup skips the front end and this frame ends the session; hides the cursor.
  void RequestSessionEnd();
  bool IsDirectSession() const { return directSession_; }
  // After an automatic session (autohost, autojoin) the front end quits instead of showing
  // its pages.
  void SetAutoFrontEnd(bool quit);
  bool IsAutoFrontEndQuit() const { return autoFrontEndQuit_; }
  bool IsMonitorMode() const { return monitorMode_; }
  // A change zeroes the monitor frame counter.
  void SetMonitorMode(bool on);
  unsigned GetMonitorFrameCounter() const { return monitorFrames_; }

  // --- Leaving a session ------------------------------------------------------------------
  // Ends real-time driving for the player and starts the countdown back to the front end
  // (`delay` seconds; negative: kDefaultLeaveDelay), handing the player's car to the
  // computer when asked. A countdown that runs already is kept.
  void ScheduleLeaveRealtime(bool handOver, float delay);
  bool IsLeaveScheduled() const { return leaveScheduled_; }
  float GetLeaveCountdown() const { return leaveCountdown_; }
  // The end of the session now: the end-of-session step, quit state and schedule cleared.
  void LeaveRealtimeNow();
  // A finished player's car, or a timed session's end, schedules the leave.
  void CheckSessionOver();
  // In a network race, the player's car is driven by the computer while the monitor is shown.
  void KeepNetworkCarRacing();
  // The end-of-session step: the front end over the session with its post-race page.
  void OnSessionEnd();
  int GetQuitState() const { return quitState_; }
  void SetQuitState(int state) { quitState_ = state; }

  // --- Over the race ----------------------------------------------------------------------
  // The race display's last step: the screens over a replay played under the monitor, then
  // the quit and restart popups, grown, shrunk and drawn.
  void DrawInGamePopups();
  float GetQuitPopupScale() const { return quitScale_; }
  float GetRestartPopupScale() const { return restartScale_; }
  bool HasPopups() const;
  // Which keys reach the player's car: kInputDriving outside the monitor, else the monitor,
  // the garage or the chat by the front end's top layer and page.
  int GetFrontEndInputContext();

  // --- Between the menus and driving ------------------------------------------------------
  // The front end over the running session (the monitor) with the game mode's page.
  int ShowSessionMonitor(bool reset);
  // Leaves the front end for driving: the event's movie, a skipped qualifying simulated,
  // the player's car handed back, the monitor off and the game running. The movie's result.
  int PlayEventMovies();
  // The first front-end frame outside a session.
  int ReturnToRealtime();
  // The first front-end frame over a running session.
  int EnterMonitorFrame();
  // The monitor page of the game mode; -1 without a screen manager.
  int GoToMonitorPage();
  int GoToCarManager();
  // Ends the event by game mode and goes back to "MAIN MENU" (or "MPLOBBY").
  int ExitToMenu(bool notify);
  // 0 when the next session was reached, 1 when there is none.
  int GoToNextSession();
  void RefreshScreens();

  // --- Seasons and championships ----------------------------------------------------------
  int StartSeasonRace();
  void ContinueSeason();
  void StartChampionshipRace();
  void OnChampionshipRaceEnd();
  void PlayConstructorsMovie();
  // 1 without a current season, else 0.
  int AdvanceSeasonRace();
  void PlayTrackMovie();

  // --- Race control's calls ---------------------------------------------------------------
  // Once a frame in a race: the winner's finish timer and the jet's flight.
  void UpdateFinishTimer();
  void OnLeaderLapCompleted(int car);
  void OnCarFinished(int car);
  bool IsFinishTimerActive() const { return finishTimerActive_; }
  float GetFinishTimerSeconds() const { return finishTimerSeconds_; }

  // --- Pre-race show (the jet fly-over) ---------------------------------------------------
  // Jet states.
  static constexpr int kJetLoaded = 0;
  static constexpr int kJetArmed = 1;
  static constexpr int kJetFlown = 2;
  // How far above the player's pit start the jet starts its pass.
  static constexpr float kJetHeight = 70.0f;
  // The finish timer hands the winner's car over after this many seconds.
  static constexpr float kFinishTimerSeconds = 20.0f;
  void LoadJetFlyover();
  void ResetJetFlyover();
  // Advances the pre-race show on the machine that runs the race; true when it reports a
  // step, which the Steward announces to every machine.
  bool UpdatePreRaceShow();
  // The announced step on every machine: the jet placed over the player's pit start and
  // shown in a race, its sound and the pre-race fanfare played.
  void StepPreRaceShow();
  int GetJetState() const { return jetState_; }
  bool IsJetLoaded() const { return jetLoaded_; }
  bool IsJetShown() const { return jetShown_; }

  // --- Messages ---------------------------------------------------------------------------
  // Shows a message over the front end (Setup, Post or the monitor only): as a popup when
  // asked, and for `seconds` (above 0) as the timed status message. True when shown.
  bool PostMessage(const char* text, float seconds, bool popup);
  // A chat line for the monitor's chat list (the client's or the host's).
  void AddChatMessage(const char* text);

 private:
  // One front-end pass with the monitor frame counter (then counted).
  int RunPass();
  void StepPopup(const char* name, ScreenItem* item, float* scale, bool shown, float dt);

  OptionsWorld* world_ = nullptr;
  bool monitorMode_ = false;
  unsigned monitorFrames_ = 0;
  int quitState_ = kQuitNone;
  // KeepNetworkCarRacing handed the player's car to the computer; driving out gives it back.
  bool monitorDrivesCar_ = false;
  bool startRequest_ = false;
  bool restartRequest_ = false;
  bool endRequested_ = false;
  bool autoFrontEndQuit_ = false;
  bool directSession_ = false;
  int skipMode_ = 0;
  bool oneShotStart_ = true;
  bool leaveScheduled_ = false;
  float leaveCountdown_ = 0.0f;
  bool leaveFadeStarted_ = false;
  std::unique_ptr<ScreenItem> quitPopup_;
  std::unique_ptr<ScreenItem> restartPopup_;
  float quitScale_ = 0.0f;
  float restartScale_ = 0.0f;
  bool finishTimerActive_ = false;
  float finishTimerSeconds_ = 0.0f;
  int jetState_ = kJetLoaded;
  bool jetLoaded_ = false;
  // The race's "Jet Flyover" is "NO": the jet is not shown.
  bool jetDisabled_ = false;
  // The jet was placed over the player's pit start, and is shown (posed every race frame).
  bool jetPlaced_ = false;
  bool jetShown_ = false;
};

Options& GetOptions();
