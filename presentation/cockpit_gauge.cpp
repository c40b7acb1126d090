// Gauge constants, conversions, the needle's angle and corners, and UpdateGauge.
#include "presentation/cockpit_gauge.h"

#include <algorithm>
#include <cmath>

// UpdateGauge picks the row by GaugeIndex, so the rows must keep the enum's order; the limits are
// in the units GaugeReading returns. Oil pressure starts at -3, so 0 psi is stored as 3 of 103.
const GaugeScale kGaugeScales[kGaugeCount] = {
    {"TACH_COCKPIT.TGA", 1.0f, 298.0f, 81.0f, 0.0f, 10000.0f},
    {"WATERTEMP_COCKPIT.TGA", 0.5f, 210.0f, 330.0f, 120.0f, 280.0f},
    {"OILTEMP_COCKPIT.TGA", 0.5f, 210.0f, 330.0f, 120.0f, 280.0f},
    {"OILPRESS_COCKPIT.TGA", 0.5f, 210.0f, 330.0f, -3.0f, 100.0f},
    {"FUEL_COCKPIT.TGA", 0.5f, 210.0f, 330.0f, 0.0f, 12.0f},
};

namespace {
constexpr float kRadiansPerDegree = 0.01745433f;
}

// The offset works because -40 is the same on both scales: 373.16 K is 100 °C, and 140 * 1.8 - 40
// gives 212 °F.
float FahrenheitFromKelvin(float kelvin) { return (kelvin - 273.16f + 40.0f) * 1.8f - 40.0f; }

float PsiFromKpa(float kpa) { return kpa * 0.14503774f; }

float GaugeReading(int index, const GaugeReadings& r) {
  switch (index) {
    case kGaugeTachometer:
      // 60 / (2 pi) turns rad/s into rpm: 1000 rad/s reads about 9549.
      return static_cast<float>(r.engineSpeed * 9.549296585513721);
    case kGaugeWaterTemp:
      return FahrenheitFromKelvin(r.waterKelvin);
    case kGaugeOilTemp:
      return FahrenheitFromKelvin(r.oilKelvin);
    case kGaugeOilPressure:
      return PsiFromKpa(r.oilKpa);
    case kGaugeFuelPressure:
      return PsiFromKpa(r.fuelKpa);
    default:
      return 0.0f;
  }
}

float GaugeNeedleAngle(const CockpitGauge& g) {
  const float fraction = g.range != 0.0f ? g.value / g.range : 0.0f;
  if (g.direction == 0) {
    // The sweep runs the way the needle turns, through 0 if need be: 210 to 330 gives 240 degrees
    // here, so half scale stands at 90 and full scale at -30, the same as 330.
    const float sweep = g.startAngle > g.endAngle ? g.startAngle - g.endAngle : 360.0f - (g.endAngle - g.startAngle);
    return g.startAngle - sweep * fraction;
  }
  const float sweep = g.startAngle <= g.endAngle ? g.endAngle - g.startAngle : 360.0f - (g.startAngle - g.endAngle);
  return g.startAngle + sweep * fraction;
}

void ComputeNeedleCorners(CockpitGauge* g) {
  const float radians = GaugeNeedleAngle(*g) * kRadiansPerDegree;
  const float c = std::cos(radians), s = std::sin(radians);
  const float hw = g->needleWidth / 2.0f, hh = g->needleHeight / 2.0f;
  // This corner order matches the texture coordinates the cockpit context gives its quads; another
  // order would turn or mirror the needle picture.
  const float offsets[4][2] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
  for (int i = 0; i < 4; ++i) {
    const float x = offsets[i][0], y = offsets[i][1];
    g->corners[i][0] = g->centreX + x * c - y * s;
    g->corners[i][1] = g->centreY + x * s + y * c;
  }
}

void UpdateGauge(int index, CockpitGauge* gauge, GaugeTarget* target, const GaugeReadings& readings) {
  if (index < 0 || index >= kGaugeCount || gauge == nullptr || target == nullptr) return;
  const GaugeScale& scale = kGaugeScales[index];
  const float value = std::clamp(GaugeReading(index, readings), scale.minimum, scale.maximum);
  gauge->value = value - scale.minimum;
  gauge->range = scale.maximum - scale.minimum;
  // Needs the value and range just stored, and must precede DrawNeedle, which gets the corners.
  // The dial is drawn first so the needle lies over it.
  ComputeNeedleCorners(gauge);
  target->DrawDial(*gauge);
  target->DrawNeedle(*gauge);
}
