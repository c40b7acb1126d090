// The demo tyre brand "DEMO": three slip curves and a dry and a wet compound with the demo
// car's wheel size (demo_car.h), shared by the generator and the tests.
#pragma once

#include "tools/lib/tbc_writer.h"

namespace demo_tyres {

// The tyre folder is the season folder's vehicles folder.
inline constexpr char kFolder[] = "Season04/Vehicles/";
inline constexpr char kFile[] = "DEMO.tbc";
inline constexpr char kBrandName[] = "DEMO";
inline constexpr char kDryCompound[] = "Dry Compound";
inline constexpr char kWetCompound[] = "Wet Compound";
inline constexpr char kLateralCurve[] = "Lateral";
inline constexpr char kBrakingCurve[] = "Braking";
inline constexpr char kTractiveCurve[] = "Tractive";

// Dry-compound values the tests check.
inline constexpr double kSpringBase = 130000.0;
inline constexpr double kSpringkPa = 1000.0;
inline constexpr double kOptimumTemp = 90.0;
inline constexpr double kStartingTemp = 40.0;
inline constexpr double kDryLatLong[2] = {1.30, 1.35};
// The tyre's heat: rolling and sliding heat coefficients, road transfer, air transfer at rest
// and per m/s of speed.
inline constexpr double kRollingHeat = 0.55;
inline constexpr double kSlidingHeat = 0.01;
inline constexpr double kRoadTransfer = 0.006;
inline constexpr double kAirTransfer = 0.008;
inline constexpr double kAirTransferPerSpeed = 0.0003;
// The pressure at which the tread's middle and edges heat alike (kPa): the demo setup's
// pressure once the tyre is warm.
inline constexpr double kOptimumPressure = 180.0;
inline constexpr double kWetLatLong[2] = {0.75, 0.80};
inline constexpr double kRadiusRPM = 4.2e-07;  // per rpm, as written
// The light model's tyre wear per newton of load and second: a few per cent over a ten-lap
// race of the demo oval, far above the wear floor.
inline constexpr double kAIWear = 4.0e-07;

// The light model's load sensitivity ("AISens"): the grip factor at the load limit (N),
// falling on a straight line from 1 at no load. The chord of the full tyre's load curve from
// no load to twice the demo car's static wheel load, so that the two tyres agree over the
// loads the car's wheels carry.
inline constexpr double kAISensFactor = 0.827;
inline constexpr double kAISensLoad = 7578.0;

const tbc::Brand& DemoBrand();

}  // namespace demo_tyres
