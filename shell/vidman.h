// VidMan: the video manager between the Game lifecycle and the engine library. It starts
// the engine and the graphics device on the display driver and mode of Config.ini, has
// OSMan make the windows, loads the session's track scene behind the loading screen,
// brackets and presents every frame (with the screenshot key), pauses the game on the
// pause control, keeps the frame clock and shuts the engine down at exit.
//
// Collaborators: EngineCore and GraphicsDevice (engine, device, adapters, present), OSMan
// (windows, message pump), Config (display settings, VIDEOGUID), PlayerFile (scene and
// graphics details) and, through VidManContext, Game, Options, NetComm, Replay,
// auto-launch, HWInput, Sound, the message log and the dictionary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/timer/engine_timer.h"
#include "shell/input_devices.h"
#include "shell/loading_screen.h"

class EngineCore;
class Scene;
class DisplayAdapter;

// What VidMan asks of the rest of the game. The default answers from the managers; tests
// install their own.
class VidManContext {
 public:
  virtual ~VidManContext() = default;
  virtual bool IsDedicatedServer();
  virtual bool IsNetworkGame();
  virtual bool IsReplayPlayback();
  // An auto-launched quick race or replay runs.
  virtual bool IsAutoLaunchLocalMode();
  virtual int GetSessionType();
  virtual bool IsGamePaused();
  virtual void SetGamePaused(bool paused);
  // Options' pause flag: the front end holds the race paused.
  virtual bool IsOptionsPaused();
  virtual bool IsPauseControlPressed();
  virtual bool IsFrameRateControlPressed();
  // This frame's queued key events (scan code with modifier bits).
  virtual int GetKeyEventCount();
  virtual int GetKeyEvent(int index);
  virtual void PauseSound();
  virtual void ResumeSound();
  virtual void SetSoundFadeTime(double seconds);
  virtual void ServiceSound(double seconds);
  virtual void SetSoundServiceMode(int mode);
  // The message log: adds a line at a level in that level's colour; removes the lines
  // that contain a text.
  virtual void AddMessage(const char* text, int level);
  virtual void RemoveMessages(const char* containing);
  // The dictionary's text for a key (the key itself when it has none).
  virtual const char* Translate(const char* key);
  // The control-return countdown ended: the front end stops holding the player's
  // controls and the player's car is handed back to the player.
  virtual void ReturnControls();
  // A present found the device lost and rebuilt it: the effects and the AI database's
  // display make their device resources again.
  virtual void RecoverLostDevice();
  virtual int PumpMessages();
  // Reads the keyboard and controllers for loops that run outside the frame (a movie, a
  // picture shown for a time), so that this frame's key events hold what was pressed.
  virtual void PollInput(double seconds);
};

// Visibility-group bits to set and to clear in one of the engine's masks.
struct VisGroupBits {
  uint32_t set = 0;
  uint32_t clear = 0;
  bool operator==(const VisGroupBits&) const = default;
};
// The load-time bits (1, 2, 4, 8, 16) by the profile's shadow detail.
VisGroupBits LoadVisGroupBits(int shadowDetail);
// The draw-time bits (64, 128, 256) by session type.
VisGroupBits DrawVisGroupBits(int sessionType);

class VidMan : private LoadingScreenHost {
 public:
  // Present flags.
  static constexpr uint32_t kPresentWindowed = 1;
  static constexpr uint32_t kPresentFullScreen = 2;
  static constexpr uint32_t kPresentForce = 4;
  // The front end's pages: never more frames than the display shows, whatever VSYNC says.
  static constexpr uint32_t kPresentPaced = 8;
  // A present that found the device lost and rebuilt it.
  static constexpr int kPresentDeviceLost = -2;
  // The screenshot key's scan code (F12, without modifiers).
  static constexpr int kScreenshotKey = kScanScreenshot;
  // The frame-rate read-out's key: Ctrl+F (scan code 33 with the Ctrl bit), the same key
  // that shows the rate in the front end.
  static constexpr int kFrameRateKey = 0x1000 | 33;
  // The longest frame time handed to the simulation.
  static constexpr double kMaxFrameTime = 0.5;
  // Message-log level of "PAUSED", "Screen Saved" and the countdown lines.
  static constexpr int kMessageLevel = 3;
  // Set in the flags of the session's track scene once it loaded.
  static constexpr uint32_t kTrackSceneFlag = 0x2;
  // Text shown when no adapter exists at a configured driver number.
  static constexpr char kNoDeviceText[] = "No Device";

  VidMan();

  // --- Lifecycle ------------------------------------------------------------------------
  // 0 = go on, 1 = stop.
  int Enter();
  // Makes display driver n current: 0; the number of drivers (nothing changed) when n is
  // not a driver's number.
  int SelectDriver(int n);
  int Setup();
  // 0 = scene loaded, 1 = failure.
  int Init();
  void Restart();
  // The session clock, the frame counter and the frame time back to 0. Game::Restart calls
  // it before any manager restarts, so every restart step reads the new session's clock.
  void ResetSessionClock();
  // Once a frame, after the frame's drawing.
  void Update();
  void Post();
  // Accepts a VidMan whose Enter never ran or failed.
  void Exit();

  // Begin and end the device's scene for this frame while the device is usable.
  void BeginScene();
  void EndScene();
  // Saves a screenshot for every F12 press of this frame, then presents; the engine's
  // present result (-2: the device was lost and rebuilt). `paced`: kept to the display's
  // refresh even without vertical sync (the front end's pages).
  int Present(int force, bool paced = false);

  // --- Loading screen -------------------------------------------------------------------
  // first = 1: loads the pictures of the session's loading screen and draws its first
  // frame; first = 0: one request for a frame (value 120: the last, which ends it).
  void DrawLoadingScreen(int first, double value);
  // The loading screen runs from Init to the end of Restart.
  bool IsLoadingTimerRunning() const { return loading_.IsRunning(); }
  // Ends the loading screen's requests from the pump and the scene loader.
  void StopLoadingTimer();
  // Ends the loading screen without another frame (failure, Post, Exit).
  void StopLoadingScreen();

  // A movie played full screen (docs/movies.md): the cursor hidden and the sound paused
  // meanwhile, faded in and out through the display's gamma, until its last frame or a key.
  // The cursor, the sound and the gamma are put back afterwards. 0, or 1 when it could not
  // be played.
  int PlayMovie(const char* file);
  // A picture of the front end's folder shown full screen for `seconds`, faded in and out
  // when `fade` is set; a key ends it early. 0, or 1 when the picture could not be loaded.
  int ShowPicture(const char* file, double seconds, bool fade);
  LoadingScreen& GetLoadingScreen() { return loading_; }

  // --- Clock ----------------------------------------------------------------------------
  // Reads the frame delta and elapsed time from the engine timer.
  void AdvanceClock();
  // The elapsed game time plus the time since this frame began.
  double GetPreciseTime() const;
  // This frame's time for the simulation: 0 while paused, at most kMaxFrameTime.
  double GetFrameTime() const { return frameTime_; }
  // The engine timer's time between the last two frames.
  double GetFrameDelta() const { return frameDelta_; }
  // The sum of the frame times.
  double GetGameTime() const { return gameTime_; }
  // Moves the game clock (a network client takes the host's time this way).
  void SetGameTime(double seconds) { gameTime_ = seconds; }
  uint32_t GetFrameCounter() const { return frameCounter_; }
  // The simulation's time scale (1: real time).
  void SetTimeScale(double scale) { timeScale_ = scale; }
  // The game clock's rate by mode: 0 real time, 1 fast (30 times), 2 slow (0.12); other
  // modes change nothing.
  void SetTimeRate(int mode) {
    static constexpr double kRates[] = {1.0, 30.0, 0.12};
    if (mode >= 0 && mode < 3) timeScale_ = kRates[mode];
  }
  double GetTimeScale() const { return timeScale_; }

  // --- Control-return countdown ---------------------------------------------------------
  // Starts the countdown (seconds) after which the player gets the car back.
  void StartControlCountdown(double seconds);
  double GetControlCountdown() const { return countdown_; }

  // --- Display modes --------------------------------------------------------------------
  int GetNumDrivers() const;
  int GetNumModes() const;  // of the current driver
  // Mode n of the current driver; 0 when there is no such mode.
  int GetModeWidth(int n) const;
  int GetModeHeight(int n) const;
  int GetModeBitDepth(int n) const;
  int GetModeRefresh(int n) const;
  // The index of the mode with exactly this size, depth and refresh rate: the current
  // driver is searched first, then every other one, which then becomes current. -1 when
  // no driver has it.
  int FindMode(int width, int height, int depth, int refresh);

  // --- State ----------------------------------------------------------------------------
  bool IsDeviceReady() const { return deviceReady_; }
  bool IsWindowed() const { return windowed_; }
  bool IsDeviceLost() const { return deviceLost_; }
  int GetDriver() const { return driverIndex_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetBitDepth() const { return bitDepth_; }
  int GetRefresh() const { return refresh_; }
  uint32_t GetDeviceFlags() const { return deviceFlags_; }
  Scene* GetTrackScene() const { return trackScene_; }
  // Hands over a track scene loaded elsewhere (an engine started without graphics, tests);
  // the caller unloads it and sets null before the session is released.
  void SetTrackScene(Scene* scene) { trackScene_ = scene; }
  // The frame-rate read-out (the global FrameRateDisplay): 0 off, 2 shown; its top edge.
  int GetFrameRateMode() const;
  int GetFrameRateY() const;
  bool SessionFlagsDone() const { return sessionFlagsDone_; }

  // The tick source of the frame clock and the loading screen's pacing (tests).
  void SetClock(const TickClock& clock);
  // That tick source (the system's unless one was set): stopwatches that must keep the frame
  // clock's pace, such as the replay's sampling, read it.
  const TickClock& GetClock() const;
  // nullptr restores the default context / VidMan's own blitter: the one over the front
  // end's blit quad while Enter's buffers exist, else the device's.
  void SetContext(VidManContext* context);
  void SetBlitter(LoadingBlitter* blitter);

 private:
  // Chooses the display driver and mode from Config (writing a new choice when Config's
  // adapter identifier does not match): 0, or 1 when no driver can be used.
  int ChooseDisplay();
  int ChooseDedicatedMode();
  void ApplyFirstFrameSettings();
  // The message log's lines and the frame-rate read-out over the finished frame.
  void DrawOverlays();
  // Lets go of the overlays' fonts (before the device goes).
  void ReleaseOverlayFonts();
  void UpdateCountdown();
  void SaveScreenshots();
  LoadingBlitter& Blitter();
  // One frame of a full-screen picture, presented.
  void DrawFullScreen(LoadingBlitter& blitter, int picture);
  // Pumps the messages and polls the input: true when a key was pressed.
  bool KeyArrived(double seconds);
  void ReleaseSession();
  DisplayAdapter* CurrentAdapter() const;
  VidManContext& Context();

  // LoadingScreenHost.
  void PresentLoadingFrame() override;
  void PumpMessages() override;
  void SetSoundFadeTime(double seconds) override;
  void ServiceSound(double seconds) override;
  void LoadingEnded() override;

  EngineCore* core_ = nullptr;
  int driverIndex_ = 0;
  int modeIndex_ = 0;
  int width_ = 0, height_ = 0, bitDepth_ = 0, format_ = 0, refresh_ = 0;
  bool windowed_ = true;
  bool deviceReady_ = false;
  bool deviceLost_ = false;
  uint32_t deviceFlags_ = 0;
  Scene* trackScene_ = nullptr;
  bool sessionSearchPaths_ = false;
  char sceneFolder_[260] = {};
  char seasonVehiclesFolder_[520] = {};

  EngineTimer frameTimer_;
  uint32_t frameCounter_ = 0;
  double frameDelta_ = 0.0;
  double frameTime_ = 0.0;
  double elapsedTime_ = 0.0;  // the engine timer's at the last frame
  double gameTime_ = 0.0;
  double timeScale_ = 1.0;
  bool sessionFlagsDone_ = false;
  // An overlay whose font could not be loaded or drawn is not tried again this session,
  // so a missing face gives one trace line instead of one per frame.
  bool messageLogFailed_ = false;
  bool frameRateFailed_ = false;
  double countdown_ = 0.0;
  int countdownShown_ = 0;  // the whole seconds on the message log, 0 = none

  LoadingScreen loading_;
  LoadingBlitter* blitter_ = nullptr;
  const TickClock* clock_ = nullptr;  // null: the system's
  VidManContext* context_ = nullptr;
};

VidMan& GetVidMan();

// The identifier text of display driver n, as Config's VIDEOGUID holds it: its adapter's GUID,
// or "No Device" when there is no driver n. `out` holds `size` bytes.
void DisplayDriverIdentifier(int n, char* out, size_t size);
