// CockpitGauge: a round gauge of the cockpit or the driving HUD: a dial and a needle turned
// by the value between a start and an end angle. The five gauges' constants, their value
// conversions and UpdateGauge, which the cockpit draws into the gauge textures and the
// driving HUD onto the 2D layer.
#pragma once

#include <cstdint>

class OverlayPoly;
class Texture;

struct CockpitGauge {
  OverlayPoly* dial = nullptr;
  OverlayPoly* needle = nullptr;
  Texture* texture = nullptr;
  Texture* needleTexture = nullptr;
  int direction = 0;  // 0: the needle turns toward smaller angles, 1: toward larger
  float startAngle = 0.0f, endAngle = 0.0f;  // degrees
  float value = 0.0f;  // already minus the minimum
  float range = 1.0f;
  float centreX = 0.0f, centreY = 0.0f;
  float needleWidth = 0.0f, needleHeight = 0.0f;  // after the needle scale
  float corners[4][2] = {};                        // the needle quad, turned about the centre
};

enum GaugeIndex { kGaugeTachometer = 0, kGaugeWaterTemp, kGaugeOilTemp, kGaugeOilPressure, kGaugeFuelPressure, kGaugeCount };

struct GaugeScale {
  const char* cockpitTexture;
  float needleScale;
  float startAngle, endAngle;
  float minimum, maximum;
};
extern const GaugeScale kGaugeScales[kGaugeCount];

// What the gauges read of the viewed car.
struct GaugeReadings {
  float engineSpeed = 0.0f;     // rad/s
  float waterKelvin = 273.16f;  // coolant
  float oilKelvin = 273.16f;
  float oilKpa = 0.0f;
  float fuelKpa = 0.0f;
};

float FahrenheitFromKelvin(float kelvin);
float PsiFromKpa(float kpa);
// The gauge's reading in its unit (rpm, °F, psi), not yet clamped.
float GaugeReading(int index, const GaugeReadings& readings);

// The needle's angle in degrees for the gauge's value, range, angles and direction.
float GaugeNeedleAngle(const CockpitGauge& gauge);
// The needle quad's corners: the needle's rectangle about the centre, turned by the angle.
void ComputeNeedleCorners(CockpitGauge* gauge);

// Where UpdateGauge draws: a gauge texture of the cockpit, or the 2D layer at an offset.
class GaugeTarget {
 public:
  virtual ~GaugeTarget() = default;
  virtual void DrawDial(const CockpitGauge& gauge) = 0;
  virtual void DrawNeedle(const CockpitGauge& gauge) = 0;
};

// Reads the value, clamps it to the gauge's limits, stores it minus the minimum with the
// range, recomputes the needle and draws dial and needle; nothing for an index outside 0-4
// or without a target.
void UpdateGauge(int index, CockpitGauge* gauge, GaugeTarget* target, const GaugeReadings& readings);
