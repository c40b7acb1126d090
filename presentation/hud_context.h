// HudContext: what the HUD pages read of the game and draw with: the profile's switches, the
// game mode, the letterbox fader, the camera, the keyboard and message lines, the field and
// the viewed car, and the 2D drawing in pixels. The running game's context is in
// presentation/hud_game_context.cpp; tests give a recording one.
#pragma once

#include <cstdint>
#include <string>

#include "presentation/cockpit_gauge.h"
#include "presentation/display_values.h"

// A car as the pages list it.
struct HudCar {
  int slot = -1;  // -1: no car
  std::string name;
  std::string vehicleFile;
  int place = 0;
  int lapsCompleted = 0;
  float qualifyingTime = -1.0f;
  float raceTime = 0.0f;  // the car's time at its last line crossing
};

class HudContext {
 public:
  virtual ~HudContext() = default;

  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  virtual float FrameTime() = 0;
  virtual double SessionClock() = 0;
  virtual int SessionType() = 0;
  // "Settings Type" of the player profile.
  virtual int GameMode() = 0;
  virtual bool BroadcastOverlay() = 0;
  virtual bool HudOn() = 0;
  virtual void SetHudOn(bool on) = 0;
  virtual bool AttractReplayRunning() = 0;
  virtual bool NetworkGame() = 0;
  virtual float FaderValue() = 0;
  virtual float BarFraction() = 0;
  // The current camera: its group is "Drivable", or it is the "Swingman" or "Cockpit" view.
  virtual bool CameraDrivable() = 0;
  virtual bool CameraSwingman() = 0;
  virtual bool CameraCockpit() = 0;
  virtual bool KeyboardBusy() = 0;
  virtual bool KeyPressed(int scanCode) = 0;
  virtual void RemoveMessageStartingWith(const char* text) = 0;
  virtual void AddMessage(const char* text, int level) = 0;

  // The field: cars in vehicle-list order and by place (index 0 the leader).
  virtual int CarCount() = 0;
  virtual HudCar CarByIndex(int index) = 0;
  virtual HudCar CarAtPlace(int index) = 0;
  // The viewed car (slot -1 without one) and its driving state.
  virtual HudCar ViewedCar() = 0;
  virtual bool ViewedCarDrivenHere() = 0;
  virtual int ViewedPitState() = 0;
  virtual void ViewedCarValues(DisplayCarValues* out) = 0;
  virtual void ViewedGauges(GaugeReadings* out, float* revLimit, float* speed) = 0;
  virtual bool CautionOut() = 0;
  virtual bool BlueFlag() = 0;
  virtual std::string EventName() = 0;
  virtual std::string TrackName() = 0;
  virtual std::string LocationText() = 0;
  virtual std::string VenueName() = 0;

  // Drawing (pixels of the screen).
  virtual void DrawText(int font, const char* text, float x, float y, uint32_t colour, float scaleX,
                        float scaleY) = 0;
  virtual void MeasureText(int font, const char* text, float scaleX, float scaleY, float* width,
                           float* height) = 0;
  // A named image of "ingame.mas", or a car icon ("<vehicle>icon.tga"); nothing when missing.
  virtual void DrawImage(const char* name, float x, float y, float width, float height, uint32_t colour) = 0;
  virtual void SetFontColour(int font, uint32_t colour) = 0;
  virtual void DrawPanel(float x0, float y0, float x1, float y1, uint32_t colour) = 0;
  virtual void DrawLogo(float x, float y, float size, uint32_t colour) = 0;
  virtual void DrawGauge(const CockpitGauge& gauge, const char* dial, const char* needle, float x, float y) = 0;
  // Loads the car icons of the field ("<vehicle file without extension>icon.tga", 40 x 40):
  // how many loaded.
  virtual int LoadCarIcons() = 0;
  virtual void ReleaseCarIcons() = 0;
  virtual bool LoadFonts() = 0;
  virtual void ReleaseFonts() = 0;
};

HudContext& GameHudContext();
