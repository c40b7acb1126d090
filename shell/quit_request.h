// The player's request to quit, from the window's close button or from SIGINT, SIGTERM
// or SIGHUP. The lifecycle tests it once a frame and the front end in its loop, so the
// game leaves through its normal path (Post, Exit) and saves what it would save anyway.
#pragma once

// Installs the handlers of SIGINT, SIGTERM and SIGHUP. The first of these signals only
// sets the request and restores the default actions, so a further signal ends the process
// at once even when the game no longer responds. A signal that was ignored when the
// program started (nohup, a background job) stays ignored.
void InstallQuitSignalHandlers();

// Sets the request (the window layer's close button). Safe from any thread.
void RequestQuit();

// True once a quit was requested. Lock-free; safe from any thread.
bool IsQuitRequested();

// Forgets the request (tests that run the lifecycle several times in one process).
void ClearQuitRequest();

// The guard that holds the promise "a quit request is answered within a second": once the
// player asked to quit, the game has `grace` to reach a phase where it saves and closes
// (`isLeaving`: the lifecycle's Post or Exit, which then take the time they need). A start,
// a load or a front-end build that keeps it elsewhere longer is not waited for: `end` runs
// on the guard's thread. Files are written to a temporary name and renamed, so ending then
// leaves every file whole. The guard's thread ends with the object.
class QuitWatchdog {
 public:
  using Check = bool (*)();
  using End = void (*)();
  QuitWatchdog(double graceSeconds, Check isLeaving, End end);
  ~QuitWatchdog();
  QuitWatchdog(const QuitWatchdog&) = delete;
  QuitWatchdog& operator=(const QuitWatchdog&) = delete;

 private:
  struct State;
  State* state_;
};

// How long the game's own guard waits (main installs it).
inline constexpr double kQuitGraceSeconds = 1.0;

// The game's end when the guard runs out: one line on stderr and in the trace, files
// registered for removal removed, and the process ends with status 0 (the player quit), or
// 1 when the display was lost.
void EndAfterUnansweredQuit();
