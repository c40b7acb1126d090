// The demo tyre brand's curves and compounds.
#include "tools/lib/demo_tyres.h"

#include <cstdio>

#include "tools/lib/demo_car.h"

namespace demo_tyres {

namespace {

std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.10g", v);
  return text;
}

std::string Tuple(std::initializer_list<double> values) {
  std::string t = "(";
  for (double v : values) t += (t.size() > 1 ? "," : "") + Num(v);
  return t + ")";
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// The dry and wet blocks share the wheel size and curves; grips, peaks and temperatures
// differ.
tbc::WheelBlock AllWheels(std::initializer_list<double> dry, std::initializer_list<double> wet,
                          std::initializer_list<double> temperatures) {
  return {"ALL:",
          {{"Radius", Num(demo_car::kWheelRadius)},
           {"Width", Num(demo_car::kWheelWidth)},
           {"SpringBase", Num(kSpringBase)},
           {"SpringkPa", Num(kSpringkPa)},
           {"DryLatLong", Tuple(dry)},
           {"WetLatLong", Tuple(wet)},
           {"LatPeak", Tuple({0.09, 0.12, 30000})},
           {"LongPeak", Tuple({0.08, 0.10, 30000})},
           {"RollingResistance", "1500"},
           // Heat and cooling set so that the treads of the full model lapping the demo oval
           // settle in their working window (about 60-120 C) within a few laps.
           {"Heating", Tuple({kRollingHeat, kSlidingHeat})},
           {"Transfer", Tuple({kRoadTransfer, kAirTransfer, kAirTransferPerSpeed})},
           {"OptimumPressure", Tuple({kOptimumPressure, 0.0})},
           // The light model's grip, saturating at a slip of 0.1, falls with the load along
           // the chord of the full tyre's load curve (the reader's default "LoadSens") from
           // no load to twice the demo car's static wheel load (3.79 kN): 0.827 at 7578 N.
           {"AISens", Tuple({kAISensFactor, kAISensLoad})},
           {"AIPeakSlip", "0.1"},
           {"AIGripMult", "1"},
           {"AIWear", Num(kAIWear)},
           {"RadiusRPM", Num(kRadiusRPM)},
           {"Temperatures", Tuple(temperatures)},
           {"LatCurve", Quoted(kLateralCurve)},
           {"BrakingCurve", Quoted(kBrakingCurve)},
           {"TractiveCurve", Quoted(kTractiveCurve)}}};
}

tbc::Brand Build() {
  tbc::Brand b;
  // Force against slip: a smooth rise to a peak between points 8 and 10, a tail near 0.8.
  b.curves.push_back({kLateralCurve, 0.012, 0.6,
                      {0.0,    0.2717, 0.5102, 0.6961, 0.8273, 0.9121, 0.9624, 0.9886, 0.9989, 0.9991,
                       0.9929, 0.983,  0.971,  0.958,  0.9445, 0.9311, 0.918,  0.9053, 0.8932, 0.8816,
                       0.8706, 0.8602, 0.8503, 0.841,  0.8321, 0.8238, 0.8159, 0.8084, 0.8013, 0.7946}});
  b.curves.push_back({kBrakingCurve, 0.011, 0.65,
                      {0.0,    0.23,   0.4406, 0.618,  0.7564, 0.857,  0.9251, 0.9674, 0.9903,
                       0.9993, 0.9986, 0.9914, 0.9799, 0.9657, 0.9499, 0.9334, 0.9166, 0.8999,
                       0.8835, 0.8676, 0.8522, 0.8375, 0.8234, 0.81,   0.7971, 0.7849}});
  b.curves.push_back({kTractiveCurve, 0.011, 0.7,
                      {0.0,    0.2543, 0.4822, 0.6667, 0.8031, 0.8957, 0.9532, 0.9848,
                       0.9982, 0.9993, 0.9925, 0.9807, 0.966,  0.9497, 0.9326, 0.9155,
                       0.8986, 0.8821, 0.8663, 0.8511, 0.8367, 0.823,  0.8099, 0.7976}});
  b.compounds.push_back({kDryCompound,
                         0,
                         {AllWheels({kDryLatLong[0], kDryLatLong[1]}, {kWetLatLong[0], kWetLatLong[1]},
                                    {kOptimumTemp, kStartingTemp})}});
  b.compounds.push_back({kWetCompound, 1, {AllWheels({1.10, 1.15}, {1.05, 1.10}, {70, kStartingTemp})}});
  return b;
}

}  // namespace

const tbc::Brand& DemoBrand() {
  static const tbc::Brand brand = Build();
  return brand;
}

}  // namespace demo_tyres
