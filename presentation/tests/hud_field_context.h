// The HUD pages' context of the golden-image tests: the demo field by place (its cars'
// vehicle files give the icons), the viewed car and its values, drawn through the running
// game's HUD context (fonts, pictures and car icons of the demo installation).
#pragma once

#include <string>
#include <vector>

#include "presentation/hud_context.h"

namespace hudtest {

inline constexpr int kFieldWidth = 640;
inline constexpr int kFieldHeight = 512;

// The demo field by place: its cars' vehicle files give the icons.
inline const int kNumbers[] = {3, 8, 11, 17, 24, 31, 42, 48, 55, 88};
inline const char* kNames[] = {"Casey Marlow", "Dale Renfro",   "Jody Keller",  "Tomas Brandt", "Ray Okafor",
                               "Lenny Voss",   "Mika Sorensen", "Wes Callahan", "Ana Ferreira", "Jules Moreau"};

// The test's field and viewed car; the 2D drawing of the running game.
struct FieldHud : HudContext {
  HudContext& draw = GameHudContext();
  std::vector<HudCar> cars;  // by place
  int width = kFieldWidth, height = kFieldHeight;
  bool hud = false;  // the profile's "HUD": the driving HUD's test turns it on
  float fader = 0.0f, bar = 0.0f;
  int session = 7;
  DisplayCarValues values;
  GaugeReadings gauges;

  FieldHud() {
    for (int i = 0; i < 10; ++i) {
      HudCar car;
      car.slot = i;
      car.name = kNames[i];
      car.vehicleFile = "Vehicles\\Stock\\Car" + std::string(kNumbers[i] < 10 ? "0" : "") + std::to_string(kNumbers[i]) + ".veh";
      car.place = i + 1;
      car.qualifyingTime = 30.5f + 0.137f * static_cast<float>(i);
      car.lapsCompleted = i < 8 ? 4 : 3;
      car.raceTime = 130.0f + 0.61f * static_cast<float>(i * i);
      cars.push_back(car);
    }
  }

  int ScreenWidth() override { return width; }
  int ScreenHeight() override { return height; }
  float FrameTime() override { return 0.05f; }
  double SessionClock() override { return 140.0; }
  int SessionType() override { return session; }
  int GameMode() override { return 3; }
  bool BroadcastOverlay() override { return true; }
  bool HudOn() override { return hud; }
  void SetHudOn(bool) override {}
  bool AttractReplayRunning() override { return false; }
  bool NetworkGame() override { return false; }
  float FaderValue() override { return fader; }
  float BarFraction() override { return bar; }
  bool CameraDrivable() override { return true; }
  bool CameraSwingman() override { return false; }
  bool CameraCockpit() override { return false; }
  bool KeyboardBusy() override { return false; }
  bool KeyPressed(int) override { return false; }
  void RemoveMessageStartingWith(const char*) override {}
  void AddMessage(const char*, int) override {}
  int CarCount() override { return static_cast<int>(cars.size()); }
  HudCar CarByIndex(int index) override { return CarAtPlace(index); }
  HudCar CarAtPlace(int index) override {
    return index >= 0 && index < CarCount() ? cars[static_cast<size_t>(index)] : HudCar();
  }
  HudCar ViewedCar() override { return cars[2]; }
  bool ViewedCarDrivenHere() override { return true; }
  int ViewedPitState() override { return 0; }
  void ViewedCarValues(DisplayCarValues* out) override { *out = values; }
  void ViewedGauges(GaugeReadings* out, float* revLimit, float* speed) override {
    *out = gauges;
    *revLimit = 8000.0f;
    *speed = 58.0f;
  }
  bool CautionOut() override { return false; }
  bool BlueFlag() override { return false; }
  std::string EventName() override { return "Demo 150"; }
  std::string TrackName() override { return "Demo Oval"; }
  std::string LocationText() override { return "Lakeside"; }
  std::string VenueName() override { return "Demo Speedway"; }

  void DrawText(int font, const char* text, float x, float y, uint32_t colour, float sx, float sy) override {
    draw.DrawText(font, text, x, y, colour, sx, sy);
  }
  void MeasureText(int font, const char* text, float sx, float sy, float* w, float* h) override {
    draw.MeasureText(font, text, sx, sy, w, h);
  }
  void DrawImage(const char* name, float x, float y, float w, float h, uint32_t colour) override {
    draw.DrawImage(name, x, y, w, h, colour);
  }
  void SetFontColour(int font, uint32_t colour) override { draw.SetFontColour(font, colour); }
  void DrawPanel(float x0, float y0, float x1, float y1, uint32_t colour) override {
    draw.DrawPanel(x0, y0, x1, y1, colour);
  }
  // The display's logo icon of "ingame.mas" (the game's context takes it from OnScreen's icons).
  void DrawLogo(float x, float y, float size, uint32_t colour) override {
    draw.DrawImage("Logo.tga", x, y, size, size, colour);
  }
  void DrawGauge(const CockpitGauge& g, const char* dial, const char* needle, float x, float y) override {
    draw.DrawGauge(g, dial, needle, x, y);
  }
  int LoadCarIcons() override { return draw.LoadCarIcons(); }
  void ReleaseCarIcons() override { draw.ReleaseCarIcons(); }
  bool LoadFonts() override { return draw.LoadFonts(); }
  void ReleaseFonts() override { draw.ReleaseFonts(); }
};

}  // namespace hudtest
