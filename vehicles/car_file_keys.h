// The key table shared by the car-file readers: every key of the physics file, the engine
// file and the damage file, with its arity, type, scale and the field it fills.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "vehicles/vehicle_description.h"

class LineParser;

namespace car_file {

// Groups of keys; several sections share a group and differ by their index (the wheel or
// the fender side).
enum Group : uint8_t {
  kGeneral, kFrontWing, kFender, kRearWing, kBodyAero, kDiffuser, kSuspension, kControls,
  kEngine, kDriveline, kWheel, kBasic, kEngineFile, kDamageFile, kGroups
};

// A physics-file section header and its group and index.
struct Section {
  const char* name;
  Group group;
  int index;
};
// The sixteen sections of the physics file, in the order headers are looked for.
const std::vector<Section>& PhysicsSections();

enum class Type : uint8_t { kDouble, kFloat, kInt, kFlag, kText, kRange, kSetting };

// What a key does besides storing its numbers.
enum class Action : uint8_t {
  kNone,
  kSetsPresent,     // also sets the present flag `extra` points at
  kFirstDegrees,    // the first value is in degrees
  kDirLeft, kDirRight, kDirUp, kDirDown, kDirAft, kDirFore,  // direction-block sign checks
  kAbsolute,        // store absolute values
  kRevLimitRange,   // x the description's rev multiplier
  kEngineRpm,       // engine speeds: x the engine file's rev multiplier and rpm to rad/s
  kEngineTorque,    // x the engine file's torque multiplier
  kIdleThrottle,    // x the rev multiplier, kept in 0 .. 1
  kTorquePoint,     // one point of the torque table
  kIdleRange, kLaunchRange,  // engine speed pairs checked for order
  kGearSetting,     // gear 1-7 settings, remembered for the gear-count adaptation
  kTireBrand, kWheelDrive, kNotes, kDiffuserLimits, kInstancePair,
  kGearFile, kDamageFile, kPhysicalModelFile, kRestrictorPlate, kNormalEngine,
};

// Which reader's state a key may touch.
struct Context {
  VehicleDescription* d;
  VehicleSetup* s;
  int index;  // wheel or fender side of the section
  int mode;
  const char* path;             // the file being read
  double engineRevMultiplier;   // engine file only
  double engineTorqueMultiplier;
  uint32_t* seen;               // bits of the required keys read
  int torquePoints;             // torque points read from this engine file
  std::vector<EngineDescription::TorquePoint>* torque;
  int gearGiven[7];             // gear settings given by this file (-1: not given)
};

using Target = void* (*)(Context&);

struct Key {
  Group group;
  const char* name;  // as written in the files and the key table
  int arity;
  Type type;
  double scale;
  double offset;     // added to the first value after scaling (Celsius to kelvin)
  Target target;
  Action action;
  Target extra;
  int required;      // bit of the required keys (-1 for none)
  int param;         // the gear number, ...
  char upper[40];    // the name upper-cased: a quick test before the key search
};

// Every key of the group, table order.
const std::vector<const Key*>& KeysOf(Group group);
const std::vector<Key>& AllKeys();

// Names of the keys the constructor gives no value: a mode-0 load traces those missing.
const std::vector<const char*>& RequiredKeyNames();

// Offers a normalised line to every key of the group.
void ApplyLine(LineParser& parser, Group group, Context& ctx);

// The keys that name other files or a tyre brand (defined with the description's reader).
void ApplyFileKey(Action action, const char* text, Context& c);

// Level-1 trace of the car-file readers, dropped during the frame loop.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace car_file
