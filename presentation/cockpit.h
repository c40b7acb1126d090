// CockpitInstruments: the live dashboard of the 3D cockpit: five gauge needles drawn into
// the cockpit model's gauge textures, the digital read-out (gear, speed, position, lap),
// the timing LCD drawn into its render target, and the shift and warning lights, which
// are instances of the cockpit model switched on and off. It works on the viewed car and
// reaches the scene, the car and the drawing through a CockpitContext.
#pragma once

#include <cstdint>

#include "presentation/cockpit_gauge.h"

class CockpitContext;

class CockpitInstruments {
 public:
  static constexpr const char* kNeedle = "NEEDLE_COCKPIT.tga";
  static constexpr const char* kReadout = "READOUT.BMP";
  static constexpr const char* kLcdFaces[2] = {"LCD00.BMP", "LCD01.BMP"};
  static constexpr const char* kFontArchive = "CMAPS.MAS";
  static constexpr const char* kFontRead = "FONTREAD";
  static constexpr const char* kFontLcd = "FONTLCD";
  static constexpr const char* kFontAids = "FONTAIDS";
  enum Light {
    kLed165,
    kLed170,
    kLed175,
    kLed182,
    kLightLcd,
    kLightLimiter,
    kLightPitYellow,
    kLightPitRed,
    kLightLowFuel,
    kLightPenalty,
    kLightCaution,
    kLightBlueFlag,
    kLightCount
  };
  static constexpr const char* kLightNames[kLightCount] = {"LED165", "LED170", "LED175", "LED182",
                                                           "LCD",    "LEDSL",  "LEDPSY", "LEDPSR",
                                                           "LEDLF",  "LEDFR",  "LEDFY",  "LEDFB"};
  // The low-fuel light: fuel x the second fuel factor below this share of "Fuel Mult".
  static constexpr float kLowFuelShare = 0.05f;
  // The LCD's lines: labels right-aligned here, values left-aligned there, 25 apart from 5.
  static constexpr float kLcdLabelX = 140.0f, kLcdValueX = 150.0f, kLcdHolderX = 240.0f;
  static constexpr float kLcdTop = 5.0f, kLcdLineStep = 25.0f;

  // Builds the gauges, finds the read-out, the LCD faces and the lights in the track scene
  // (nothing more without a scene), loads the fonts and makes the LCD render targets: 1
  // when already loaded or when a font or render target failed, else 0.
  int Load();
  // One frame of the dashboard (the display's update and the front end's cockpit preview).
  void Update();
  // Render targets, fonts, every gauge's pictures; the record cleared.
  void Release();
  // The LCD instance shows face 1 for LCD page 2, else face 0.
  void SetLcdFace(int page);

  bool IsLoaded() const { return loaded_; }
  const CockpitGauge& GetGauge(int index) const { return gauges_[index]; }
  int GetLight(int light) const { return lights_[light]; }
  int GetLcdFace() const { return lcdFace_; }
  int GetLoadCount() const { return loads_; }
  // Tests run the instruments on a recording context (null: the game's).
  void SetContext(CockpitContext* context) { context_ = context; }
  // The LCD page the instruments read (the display's by default).
  using LcdPageSource = int (*)();
  void SetLcdPageSource(LcdPageSource source) { lcdPage_ = source; }

 private:
  CockpitContext& Context();
  void Clear();
  void BuildGauge(int index);
  void UpdateReadout(bool frozen);
  void UpdateShiftLights(float rpm, float revLimit);
  void UpdateWarningLights(const struct CockpitCarState& car);
  void UpdateLcd();
  void Switch(int light, bool on);

  CockpitContext* context_ = nullptr;
  LcdPageSource lcdPage_ = nullptr;
  bool loaded_ = false;
  bool fontRead_ = false, fontLcd_ = false, fontAids_ = false;
  int readout_ = -1;
  int lcdFaces_[2] = {-1, -1};
  int lcdTargets_[2] = {-1, -1};
  int lights_[kLightCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  CockpitGauge gauges_[kGaugeCount];
  int gaugeTextures_[kGaugeCount] = {-1, -1, -1, -1, -1};
  int needles_[kGaugeCount] = {-1, -1, -1, -1, -1};
  int lcdFace_ = 0;
  int loads_ = 0;
};

CockpitInstruments& GetCockpitInstruments();

// Chooses the face of the cockpit's timing LCD for the display's LCD page.
void SetLcdFace(int page);
