// VehicleSetup: the garage setup file (.svm) written in the physics file's own section and
// key names, replaced in one step.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/lasting_file.h"
#include "shell/trace_log.h"
#include "vehicles/vehicle_setup.h"

namespace {

using VS = VehicleSetup;

// Longest text of one "Notes" line.
constexpr size_t kNoteLine = 128;

// The note as the reader gives it back: a double quote would end the text and "//" start a
// comment, so they become a single quote and "/ /"; control characters (a line break would
// break the file) become blanks.
std::string StorableNotes(const std::string& notes) {
  std::string out;
  out.reserve(notes.size());
  for (const char c : notes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"') out += '\'';
    else if (u < 0x20 || u == 0x7F) out += ' ';
    else if (c == '/' && !out.empty() && out.back() == '/') out += " /";
    else out += c;
  }
  return out;
}

void Line(std::string& text, const char* key, int value) {
  char line[96];
  std::snprintf(line, sizeof line, "%s=%d\n", key, value);
  text += line;
}

// The Setting keys of the records the [SUSPENSION] section writes, in record order.
constexpr const char* kSuspensionKeys[] = {
    "FrontAntiSwaySetting", "RearAntiSwaySetting", "FrontToeInSetting", "RearToeInSetting",
    "LeftFenderFlareSetting", "RightFenderFlareSetting", "LeftCasterSetting", "RightCasterSetting",
    "LeftTrackBarSetting", "RightTrackBarSetting", "Front3rdPackerSetting", "Front3rdSpringSetting",
    "Front3rdSlowBumpSetting", "Front3rdFastBumpSetting", "Front3rdSlowReboundSetting",
    "Front3rdFastReboundSetting", "Rear3rdPackerSetting", "Rear3rdSpringSetting", "Rear3rdSlowBumpSetting",
    "Rear3rdFastBumpSetting", "Rear3rdSlowReboundSetting", "Rear3rdFastReboundSetting"};

constexpr const char* kWheelKeys[VS::kWheelRecords] = {
    "CamberSetting",   "PressureSetting",     "PackerSetting",       "SpringSetting",
    "RideHeightSetting", "SlowBumpSetting",   "FastBumpSetting",     "SlowReboundSetting",
    "FastReboundSetting", "BrakeDiscSetting", "BrakePadSetting"};
// The records of kWheelKeys in the order the file writes them.
constexpr int kWheelOrder[VS::kWheelRecords] = {VS::kCamber,    VS::kPressure,    VS::kPacker,
                                                VS::kSpring,    VS::kRideHeight,  VS::kSlowBump,
                                                VS::kFastBump,  VS::kSlowRebound, VS::kFastRebound,
                                                VS::kBrakeDisc, VS::kBrakePad};

}  // namespace

std::string VehicleSetup::WriteText() {
  std::string t;
  auto g = [this](int record) { return general[record].index; };

  t += "[GENERAL]\n";
  // Lines of at most 128 characters; a full line is always followed by another, so an
  // empty note is one empty line and a note of exactly 128 characters two.
  const std::string note = StorableNotes(notes);
  size_t at = 0;
  for (;;) {
    const size_t n = std::min(kNoteLine, note.size() - at);
    t += "Notes=\"" + note.substr(at, n) + "\"\n";
    at += n;
    if (n < kNoteLine) break;
  }
  Line(t, "Symmetric", symmetric);
  Line(t, "CGRightSetting", g(kCGRight));
  Line(t, "CGRearSetting", g(kCGRear));
  Line(t, "WedgeSetting", g(kWedge));
  Line(t, "TireCompoundSetting", g(kTireCompound));
  Line(t, "FuelSetting", g(kFuel));
  Line(t, "NumPitstopsSetting", g(kNumPitstops));
  Line(t, "Pitstop1Setting", g(kPitstop1));
  Line(t, "Pitstop2Setting", g(kPitstop2));
  Line(t, "Pitstop3Setting", g(kPitstop3));
  t += "\n[LEFTFENDER]\n";
  Line(t, "FenderFlareSetting", g(kLeftFenderFlare));
  t += "\n[RIGHTFENDER]\n";
  Line(t, "FenderFlareSetting", g(kRightFenderFlare));
  t += "\n[FRONTWING]\n";
  Line(t, "FWSetting", g(kFrontWing));
  t += "\n[REARWING]\n";
  Line(t, "RWSetting", g(kRearWing));
  t += "\n[BODYAERO]\n";
  Line(t, "RadiatorSetting", g(kRadiator));
  Line(t, "BrakeDuctSetting", g(kBrakeDuct));
  t += "\n[SUSPENSION]\n";
  for (int r = kFrontAntiSway; r <= kRear3rdFastRebound; ++r) Line(t, kSuspensionKeys[r - kFrontAntiSway], g(r));
  t += "\n[CONTROLS]\n";
  Line(t, "SteerLockSetting", g(kSteerLock));
  Line(t, "RearBrakeSetting", g(kRearBrake));
  Line(t, "BrakePressureSetting", g(kBrakePressure));
  Line(t, "HandbrakePressSetting", g(kHandbrakePress));
  t += "\n[ENGINE]\n";
  Line(t, "RevLimitSetting", g(kRevLimit));
  Line(t, "EngineMapSetting", g(kEngineMap));
  Line(t, "EngineBrakingMapSetting", g(kEngineBrakingMap));

  // A gear below the one before it is raised to it, so the file never holds a falling order.
  for (int k = kGear1 + 1; k < kGear1 + kMaxGears; ++k)
    if (general[k].index < general[k - 1].index) general[k].index = general[k - 1].index;
  t += "\n[DRIVELINE]\n";
  Line(t, "FinalDriveSetting", g(kFinalDrive));
  Line(t, "ReverseSetting", g(kReverse));
  for (int n = 0; n < kMaxGears; ++n) {
    if (!general[kGear1 + n].enabled) continue;
    char key[24];
    std::snprintf(key, sizeof key, "Gear%dSetting", n + 1);
    Line(t, key, g(kGear1 + n));
  }
  Line(t, "DiffPumpSetting", g(kDiffPump));
  Line(t, "DiffPowerSetting", g(kDiffPower));
  Line(t, "DiffCoastSetting", g(kDiffCoast));
  Line(t, "DiffPreloadSetting", g(kDiffPreload));

  static constexpr const char* kWheelSections[kWheels] = {"[FRONTLEFT]", "[FRONTRIGHT]", "[REARLEFT]", "[REARRIGHT]"};
  for (int w = 0; w < kWheels; ++w) {
    t += std::string("\n") + kWheelSections[w] + "\n";
    for (int i = 0; i < kWheelRecords; ++i) Line(t, kWheelKeys[i], Wheel(w, kWheelOrder[i]).index);
  }

  char basic[256];
  std::snprintf(basic, sizeof basic, "\n[BASIC]\nDownforce=%f\nBalance=%f\nRide=%f\nGearing=%f\nCustom=%d\n\n",
                static_cast<double>(sliders[0]), static_cast<double>(sliders[1]), static_cast<double>(sliders[2]),
                static_cast<double>(sliders[3]), custom);
  t += basic;
  return t;
}

int VehicleSetup::Write(const char* path, int force) {
  if (!modified && force == 0) return 0;
  if (path == nullptr || path[0] == '\0') {
    TRACE(1, "Failed to open %s for writing", path == nullptr ? "(null)" : path);
    return -1;
  }
  const std::string text = WriteText();
  bool opened = false;
  const bool ok = WriteLastingFile(path, [&](DataFile& file) {
    opened = true;
    return file.Write(text.data(), text.size()) == text.size();
  });
  if (!ok) {
    if (!opened) TRACE(1, "Failed to open %s for writing", path);
    else TRACE(1, "Failed to write %s; the old file is kept", path);
    return -1;
  }
  modified = false;
  return 0;
}
