// Options: the bridge between the game and its front end. Setup runs the front end until
// the player starts a session or quits; during a session it decides the next lifecycle
// state each frame and holds the pause flag.
// Least form: no screens yet. The first Setup starts a session, every later one quits; a
// quit request (window close, SIGTERM) quits at once. The front-end toolkit puts the real
// Options here.
#pragma once

#include <string>
#include <vector>

class Options {
 public:
  // The next lifecycle state after a frame.
  static constexpr int kStateRestart = 4;
  static constexpr int kStateRun = 5;
  static constexpr int kStateEndSession = 6;

  // Reads "altosc" and "skipoptions" (substring tests on the whole command line).
  void ParseCommandLine(const char* commandLine);
  bool UsesAlternateScreens() const { return alternateScreens_; }
  bool IsSkipMode() const { return skipMode_; }

  // 0 = start a session, 1 = quit.
  int Setup();
  void Init();
  void Restart();
  // In career mode: the player's car's wear of the session is added to the career.
  void Post();

  // kStateRun until a quit is requested, then kStateEndSession.
  int GetNextState();
  bool IsPaused() const { return paused_; }
  // Advances the pre-race show (the fly-over) on the machine that runs the race; true when
  // it reports a step, which the Steward announces to every machine. Least form: the show's
  // one step (the fly-over starts) on its first advance in a session.
  bool UpdatePreRaceShow();
  // One step of the pre-race show announced by the Steward; least form: counted and noted
  // in the call log.
  void StepPreRaceShow();
  int GetPreRaceShowSteps() const { return preRaceShowSteps_; }
  bool IsPreRaceShowStarted() const { return preRaceShowStarted_; }

  // The front end's step over a running race, at the end of the in-race display's update.
  // Least form: no overlay screens yet; counted and noted in the call log.
  void RaceOverlayStep();
  int GetRaceOverlaySteps() const { return raceOverlaySteps_; }

  // Ends real-time driving for the player and schedules the return to the front end after
  // `delay` seconds (negative: the default 5 s), handing the player's car to the computer
  // when asked. Least form: the request is kept (the latest one) and noted in the call log.
  static constexpr float kDefaultLeaveDelay = 5.0f;
  struct LeaveRealtime {
    bool scheduled = false;
    bool handOver = false;
    float delay = 0.0f;  // seconds, the default resolved
  };
  void ScheduleLeaveRealtime(bool handOver, float delay);
  const LeaveRealtime& GetScheduledLeave() const { return leaveRealtime_; }

  // The screen the pause overlay shows over a paused race (least form: settable).
  static constexpr int kPauseScreenNone = 0;
  static constexpr int kPauseScreenGarage = 1;
  static constexpr int kPauseScreenChat = 2;
  int GetPauseScreen() const { return pauseScreen_; }
  // Monitor mode: the front end shown over a running session (least form: settable, off).
  bool IsMonitorMode() const { return monitorMode_; }
  void SetMonitorMode(bool on) { monitorMode_ = on; }
  void SetPauseScreen(int screen) { pauseScreen_ = screen; }

  // Shows a message over the front end: as a popup, and for `seconds` (above 0) as the
  // timed status message. Least form: there is no screen manager yet, so nothing is shown
  // and the answer is false; the request is noted in the call log.
  bool PostMessage(const char* text, float seconds, bool popup);

  // The network session is over (its connection lost): the front end takes over, so the
  // session ends at the next frame's decision. Noted in the call log.
  void RequestEnd();
  bool IsEndRequested() const { return endRequested_; }
  // A chat line for the session monitor's chat list. Least form: kept in order.
  void AddChatMessage(const char* text);
  const std::vector<std::string>& GetChatMessages() const { return chatMessages_; }
  // After an automatic session (autohost, autojoin) the front end quits instead of showing
  // its pages. Least form: kept.
  void SetAutoFrontEnd(bool quit);
  bool IsAutoFrontEndQuit() const { return autoFrontEndQuit_; }

 private:
  bool alternateScreens_ = false;
  bool skipMode_ = false;
  bool paused_ = false;
  int preRaceShowSteps_ = 0;
  int raceOverlaySteps_ = 0;
  bool preRaceShowStarted_ = false;
  int setupCount_ = 0;
  int pauseScreen_ = kPauseScreenNone;
  bool monitorMode_ = false;
  LeaveRealtime leaveRealtime_;
  bool endRequested_ = false;
  std::vector<std::string> chatMessages_;
  bool autoFrontEndQuit_ = false;
};

Options& GetOptions();
