// OSMan: the operating-system manager. It lets only one copy of the game run, checks
// disk and memory at start, keeps the screen saver off while the game runs, creates and
// destroys the game's windows (VidMan asks, since the size comes from the display mode),
// runs their window procedure and pumps window messages.
//
// Collaborators: Game (phase, pause), NetComm (network game, dedicated server), Replay
// (playback), Sound (pause and resume), PlayerFile (sleep while inactive), HWInput (the
// mouse record), Config (windowed mode) and the quit request of the lifecycle.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/os_instance.h"
#include "platform/os/os_system.h"
#include "platform/window/window.h"

// The product title: both window titles, the single-instance lock and its message.
inline constexpr char kProductTitle[] = "Korvan Vortrek TM 2004 Demo";
// Window classes of the frame window and of the render window.
inline constexpr char kFrameWindowClass[] = "TOLKApp";
inline constexpr char kRenderWindowClass[] = "TOLKRealtime";

// What OSMan asks of the rest of the game and of the system. The default answers from the
// managers and the running system; tests install their own.
class OSManContext {
 public:
  virtual ~OSManContext() = default;
  virtual int GetGamePhase();
  virtual bool IsDedicatedServer();
  virtual bool IsNetworkGame();
  virtual bool IsReplayPlayback();
  virtual bool IsGamePaused();
  virtual void SetGamePaused(bool paused);
  virtual void PauseSound();
  virtual void ResumeSound();
  // Milliseconds the pump sleeps while the window is inactive; negative: no sleep.
  virtual int GetMessageLoopSleep();
  virtual bool IsWindowedMode();
  // Free bytes of the file system holding the per-user data folder, where the game writes.
  virtual bool GetFreeDiskBytes(uint64_t* bytes);
  // False when a player's game would have no display to show on: video does not start,
  // or SDL fell back to a display-less driver nobody chose (SDL_VIDEODRIVER unset).
  virtual bool HasUsableDisplay(std::string* why);
  virtual bool GetMemoryStatus(os::MemoryStatus* status);
  // The folder (a disk path ending in "/") that holds the single-instance lock file.
  virtual std::string GetLockFolder();
};

class OSMan {
 public:
  static constexpr uint64_t kMinFreeDiskBytes = 268435456;  // 256 MB
  static constexpr int kMinFreeDiskMegabytes = 256;
  static constexpr uint64_t kLowCommitBytes = 157286400;    // 150 MB

  // 0 = go on, 1 = stop (another instance runs, no usable display for a player's game, or
  // too little disk space in the per-user data folder).
  int Enter();
  // Takes the single-instance lock (Enter takes it when this did not run before): 0 when
  // held or when it cannot be taken at all (the game then runs without it), 1 when
  // another instance holds it, with the message shown.
  int AcquireInstanceLock();
  // Restores the screen saver when Enter switched it off and gives up the instance lock.
  // Accepts an OSMan whose Enter never ran or failed.
  void Exit();
  // 0 = success, 1 = a window class could not be registered or a window not be made.
  int CreateWindows(int width, int height);
  void DestroyWindows();
  // The procedure of both window classes.
  static intptr_t WindowProc(wnd::WindowHandle window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);
  // Dispatches every waiting message, then sleeps while the window is inactive.
  // -1 when the quit message arrived, else 0.
  int PumpMessages();
  // Called after each pump pass has dispatched the waiting messages (the loading screen
  // redraws from it while a session loads); null for none.
  using PumpHook = void (*)();
  void SetPumpHook(PumpHook hook) { pumpHook_ = hook; }

  bool IsActive() const { return active_; }
  bool HasFocus() const { return focus_; }
  bool IsSecondInstance() const { return secondInstance_; }
  bool IsScreenSaverSwitchedOff() const { return screenSaverOff_; }
  bool IsPausedByDeactivation() const { return pausedByDeactivation_; }
  wnd::WindowHandle GetFrameWindow() const { return frameWindow_; }
  wnd::WindowHandle GetRenderWindow() const { return renderWindow_; }
  const wnd::Rect& GetRenderRect() const { return renderRect_; }
  // The lock file that marks a running instance.
  std::string GetInstanceLockPath();

  // nullptr restores the default context.
  void SetContext(OSManContext* context);

 private:
  intptr_t HandleMessage(wnd::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void OnActivate(bool becomingActive);
  void StoreRenderRect();
  OSManContext& Context();

  wnd::WindowHandle frameWindow_ = nullptr;
  wnd::WindowHandle renderWindow_ = nullptr;
  wnd::Rect renderRect_;
  os::InstanceLock instanceLock_;
  bool windowed_ = false;
  bool active_ = false;
  bool focus_ = false;
  bool secondInstance_ = false;
  bool screenSaverOff_ = false;
  bool pausedByDeactivation_ = false;
  OSManContext* context_ = nullptr;
  PumpHook pumpHook_ = nullptr;
};

OSMan& GetOSMan();
