// Options: the bridge between the game's lifecycle and its front end. Setup runs front-end
// rounds until the player starts a session or quits; during a session GetNextState decides
// once a frame whether the loop goes on, restarts the session or ends it, runs the front end
// over the session (the monitor) and owns the quit and restart confirmations, the countdown
// that leaves real-time driving and the end-of-session step.
// Everything it reads and moves of the rest of the game goes through an OptionsWorld
// (options_world.h), the running game's unless a test sets its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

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
  // The counter cleared, the popups destroyed; in career mode the player's car's wear of the
  // session goes to the career.
  void Post();
  // Once a frame: kStateRun, kStateRestart or kStateEndSession (the Game phase otherwise).
  int GetNextState();
  // The front end is drawn over the session: the frame loop runs no presentation.
  bool IsPaused() const { return monitorMode_; }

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
  // The end-of-session step: the front end over the session with its post-race page.
  void OnSessionEnd();
  int GetQuitState() const { return quitState_; }
  void SetQuitState(int state) { quitState_ = state; }

  // --- Over the race ----------------------------------------------------------------------
  // The quit and restart popups, grown, shrunk and drawn; the race display's last step.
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

  // --- Pre-race show ----------------------------------------------------------------------
  // Advances the pre-race show (the fly-over) on the machine that runs the race; true when
  // it reports a step, which the Steward announces to every machine. The show's one step
  // (the fly-over starts) comes on its first advance in a session.
  bool UpdatePreRaceShow();
  // One step of the pre-race show announced by the Steward: counted and noted in the call log.
  void StepPreRaceShow();
  int GetPreRaceShowSteps() const { return preRaceShowSteps_; }
  bool IsPreRaceShowStarted() const { return preRaceShowStarted_; }

  // --- Messages ---------------------------------------------------------------------------
  // Shows a message over the front end: as a popup, and for `seconds` (above 0) as the
  // timed status message. No screen shows it yet: false, noted in the call log.
  bool PostMessage(const char* text, float seconds, bool popup);
  // A chat line for the session monitor's chat list, kept in order.
  void AddChatMessage(const char* text);
  const std::vector<std::string>& GetChatMessages() const { return chatMessages_; }

 private:
  // One front-end pass with the monitor frame counter (then counted).
  int RunPass();
  void StepPopup(const char* name, ScreenItem* item, float* scale, bool shown, float dt);

  OptionsWorld* world_ = nullptr;
  bool monitorMode_ = false;
  unsigned monitorFrames_ = 0;
  int quitState_ = kQuitNone;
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
  int preRaceShowSteps_ = 0;
  bool preRaceShowStarted_ = false;
  std::vector<std::string> chatMessages_;
};

Options& GetOptions();
