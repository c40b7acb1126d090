// The engine and damage companion files of a physics description, and the torque lookup.
#include <cstring>

#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "vehicles/car_file_keys.h"
#include "vehicles/vehicle_description.h"

int VehicleDescription::LoadEngineFile(const char* path, VehicleSetup& setup, double revMultiplier,
                                       double torqueMultiplier) {
  DataFile file;
  if (path == nullptr || !file.OpenRead(path, true)) return -1;
  LineParser parser;
  uint32_t seen = 0;
  // Points are gathered aside, so a file without any leaves the existing torque curve in place.
  std::vector<EngineDescription::TorquePoint> torque;
  car_file::Context c{this, &setup, 0, kVehicleFile, path, revMultiplier, torqueMultiplier, &seen, 0, &torque,
                      {-1, -1, -1, -1, -1, -1, -1}};
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    // The first empty line ends the reading, and whatever follows it is ignored.
    if (parser.Prepare() == LineParser::kEmpty) break;
    car_file::ApplyLine(parser, car_file::kEngineFile, c);
  }
  if (!torque.empty()) engine.torque = std::move(torque);
  engineKeysSeen = seen;
  return 0;
}

int VehicleDescription::LoadDamageFile(const char* path) {
  DataFile file;
  if (path == nullptr || !file.OpenRead(path, true)) return -1;
  LineParser parser;
  // The line context needs a setup to point at; this one is dropped on return, so nothing stored
  // in it reaches the caller's setup.
  VehicleSetup unusedSetup;
  uint32_t seen = 0;
  car_file::Context c{this, &unusedSetup, 0, kVehicleFile, path, 1.0, 1.0, &seen, 0, nullptr,
                      {-1, -1, -1, -1, -1, -1, -1}};
  bool inSection = false;
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    const int kind = parser.Prepare();
    // Everything up to and including the section line is skipped. Empty lines do no harm there,
    // whereas after it the first one ends the reading.
    if (!inSection) {
      inSection = std::strstr(parser.RawLine(), "[PHYSICAL]") != nullptr;
      continue;
    }
    if (kind == LineParser::kEmpty) break;
    car_file::ApplyLine(parser, car_file::kDamageFile, c);
  }
  return 0;
}

void EngineDescription::LookupTorque(double speed, double* brakeTorque, double* throttleTorque) const {
  const size_t n = torque.size();
  if (n == 0) {
    *brakeTorque = *throttleTorque = 0.0;
    return;
  }
  if (n == 1) {
    *brakeTorque = torque[0].brakeTorque;
    *throttleTorque = torque[0].throttleTorque;
    return;
  }
  // The pair to interpolate between: the first two below the table, the last two above.
  size_t i = 0;
  while (i + 2 < n && speed > torque[i + 1].speed) ++i;
  const TorquePoint& a = torque[i];
  const TorquePoint& b = torque[i + 1];
  const double span = b.speed - a.speed;
  // Two points at one speed would divide by zero, so the first of them is taken.
  if (span == 0.0) {
    *brakeTorque = a.brakeTorque;
    *throttleTorque = a.throttleTorque;
  } else {
    // Outside the table t leaves 0..1 and the line is extended. With points at 0, 100 and 200, a
    // speed of 250 uses the last two and t = 1.5.
    const double t = (speed - a.speed) / span;
    *brakeTorque = a.brakeTorque + t * (b.brakeTorque - a.brakeTorque);
    *throttleTorque = a.throttleTorque + t * (b.throttleTorque - a.throttleTorque);
  }
  // Keeps throttle torque from falling below brake torque, which extending the lines can cause:
  // brake 10 and throttle 6 both become 8.
  if (*throttleTorque < *brakeTorque) *brakeTorque = *throttleTorque = 0.5 * (*brakeTorque + *throttleTorque);
}
