// OnScreenContext: what the in-race display reads of the rest of the game and draws with,
// in one place: screen, clocks, session, pause and replay, the keyboard and the profile's
// switches, the viewed car's values, the cars the name tags label, the network state and
// the 2D drawing. The running game's context wires these to VidMan, Game, HWInput, DynMan,
// the race records, NetComm and the overlay layer; tests give a recording one.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/math_types.h"
#include "presentation/display_values.h"
#include "presentation/icon_strip.h"
#include "presentation/name_tags.h"

class OverlayPoly;
class ScreenItem;
class View;

// The network state the status icon and the connection check read.
struct DisplayNetState {
  bool networkGame = false;
  int mode = 0;  // 0 none, 1 dedicated-server host, 2 player host, 3 client connected, 4 joining
  int activePlayers = 0;
  bool dedicatedHost = false;
  bool changingTrack = false;
  float changeCountdown = 0.0f;
  float waitingTime = 0.0f;  // seconds the link has waited for its peer
  bool linkLost = false;
};

class OnScreenContext {
 public:
  virtual ~OnScreenContext() = default;

  // ---------------------------------------------------------------- state
  virtual bool IsDedicatedServer() = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  virtual float FrameTime() = 0;
  virtual double SessionClock() = 0;
  virtual int SessionType() = 0;
  virtual int SessionPhase() = 0;
  virtual bool IsPaused() = 0;
  virtual bool IsReplayPlayback() = 0;
  virtual bool HasPlayerCar() = 0;

  // ---------------------------------------------------------------- input and profile
  // The keyboard is busy (text entry, or the window has no focus): no function keys.
  virtual bool KeyboardBusy() = 0;
  // The scan code is in this frame's key list, without modifiers.
  virtual bool KeyPressed(int scanCode) = 0;
  virtual bool NameTagControlPressed() = 0;
  virtual bool ShowStatusTabs() = 0;
  virtual void SetShowStatusTabs(bool on) = 0;

  // ---------------------------------------------------------------- cars
  // The viewed car's state for the strip; false without a viewed car.
  virtual bool StripInputs(IconStripInputs* out) = 0;
  virtual void ViewedCarValues(DisplayCarValues* out) = 0;
  // The car ahead in the viewed car's line-up (the pace car when none) projected with the
  // main camera (far limit 200 m); false when it is not in view.
  virtual bool FollowTarget(float* x, float* y) = 0;
  virtual bool TracksideCamera() = 0;
  virtual bool AllCarsFinished() = 0;
  virtual bool HudPageCurrent() = 0;
  // Slots 0-9 as the name tags see them (projection of the point above each car).
  virtual void TagCars(std::vector<TagCar>* out) = 0;
  // The top margin left by the letterbox bars and the message lines (pixels).
  virtual float TopMargin() = 0;
  virtual DisplayNetState NetState() = 0;

  // ---------------------------------------------------------------- steps of other parts
  // The letterbox bars: reset for the screen's size (Init), stepped once a frame.
  virtual void ResetFader() = 0;
  virtual void UpdateFader() = 0;
  virtual void ShowPitPrompt() = 0;
  virtual void DrawMessageLines() = 0;
  virtual void AddMessage(const char* text) = 0;
  virtual void ClearMessages() = 0;
  virtual void RaceOverlayStep() = 0;
  // The network manager's own connection check for the display, where one runs: true when
  // it ran (it shows "Connection lost" once per lost connection itself), false to let the
  // display check the link state it was given.
  virtual bool RunNetworkConnectionCheck() { return false; }

  // ---------------------------------------------------------------- drawing
  // An icon of the table (skipped when its image did not load).
  virtual void DrawIcon(int icon, float x, float y, float width, float height, uint32_t colour) = 0;
  virtual void DrawLine(float x0, float y0, float x1, float y1, uint32_t colour) = 0;
  // The tag font's text extent at a scale, and the text drawn at its top-left.
  virtual void MeasureTagText(const char* text, float scale, int* width, int* height) = 0;
  virtual void DrawTagText(const char* text, float x, float y, float scale) = 0;
  // Frees what the drawing made in the engine (the line's polygon) while the device still
  // stands: the engine forgets its overlays when the game ends.
  virtual void ReleaseDrawing() {}
};

// The display's 2D drawing on the engine's overlay layer: an icon of the display's table, a
// line one pixel wide, and the name-tag font's texts scaled from their size at 800 x 600 to
// the screen's. The running game's context draws through it, and so do the golden-image
// tests.
class DisplayDrawing {
 public:
  static constexpr const char* kTagFont = "FTTR32WHT";

  // Skips an icon that did not load (null).
  void DrawIcon(ScreenItem* item, float x, float y, float width, float height, uint32_t colour);
  void DrawLine(float x0, float y0, float x1, float y1, uint32_t colour);
  void MeasureTagText(const char* text, float scale, int screenWidth, int screenHeight, int* width, int* height);
  void DrawTagText(const char* text, float x, float y, float scale, int screenWidth, int screenHeight);
  // Frees the line's overlay polygon (made again at the next line); call it while the
  // device still stands.
  void Release();

 private:
  OverlayPoly* line_ = nullptr;
};

// A world point on the overlay of a screen `screenHeight` pixels high: a view projects with
// y growing up the screen, the overlay draws with y growing down it. False when the point
// lies behind the camera or beyond the view's far clip plane.
bool ProjectToOverlay(const View& view, const Vec3f& world, int screenHeight, Vec2f* out);

// The running game's context.
OnScreenContext& GameOnScreenContext();
// The viewed car's values as the running game gives them (the formatters' input).
void OnScreenCarValues(DisplayCarValues* out);
// The game's keyboard as the display's function keys read it (the HUD's too).
bool GameKeyboardBusy();
bool GameKeyPressed(int scanCode);
