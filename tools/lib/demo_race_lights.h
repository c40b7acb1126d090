// The demo oval's race-control lights: the start lights on a gantry over the start line, a
// pit light on the pit wall at each end of pit road (light 1 at the exit, light 2 at the
// entry) and two caution lights, one on the gantry beside the start lights and one on top of
// the outer wall halfway down the back straight. Each light is a box and a glow quad in front of its face towards the arriving
// cars, two instances whose material's texture has one frame per display state (0..5), so
// the display state race control sets is the frame shown. The glow adds its frame to the
// picture behind it: a dark frame leaves it as it was.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/math_types.h"

namespace demo_race_lights {
inline constexpr int kFrames = 6;                 // display states 0..5
inline constexpr int kStartLamps = 5;             // frame n lights the first n lamps
inline constexpr double kGantryHeight = 7.0;      // the lamp box's centre above the line
inline constexpr double kPitLightDistance = 170.0;  // either side of the line, on the pit wall
// The pit lights' colours by display state: dark, open (green), closed (red), dark, a car
// approaching (amber), dark.
inline constexpr uint32_t kPitColours[kFrames] = {0xFF181818u, 0xFF20E040u, 0xFFE02020u,
                                                  0xFF181818u, 0xFFF0B020u, 0xFF181818u};
// The caution lights' colours by display state: dark, yellow, red, green, dark, dark.
inline constexpr uint32_t kCautionColours[kFrames] = {0xFF181818u, 0xFFF8D818u, 0xFFE02020u,
                                                      0xFF20E040u, 0xFF181818u, 0xFF181818u};
// The gantry's caution light hangs this far towards the outer wall from the start lights.
inline constexpr double kGantryCautionOffset = 4.5;
inline constexpr double kBackStraightCaution = 750.0;  // along the lap
inline constexpr uint32_t kLampLit = 0xFFFF2818u;
inline constexpr uint32_t kLampDark = 0xFF201818u;
}  // namespace demo_race_lights

enum class DemoLightKind { kStart, kPit, kCaution };

struct DemoRaceLight {
  const char* light;    // the box's instance and mesh name
  const char* glow;     // the glow quad's
  const char* texture;  // the frames' texture ("<base>.BMP", frames "<base>00.BMP" ...)
  double distance;      // along the lap
  DemoLightKind kind;
};

// The lights in scene order: "STLITE"/"STGLOW" at s = 0, "PTLIT01"/"PTGLOW01" at +170 m,
// "PTLIT02"/"PTGLOW02" at -170 m, "Caution_Light01"/"Caution_Glow01" on the gantry and
// "Caution_Light02"/"Caution_Glow02" on the outer wall at s = 750 m.
std::vector<DemoRaceLight> DemoRaceLights();
// The archive's file of a light's box or glow mesh: the instance name in upper case + ".MTS"
// ("STLITE.MTS", "CAUTION_LIGHT01.MTS").
std::string DemoRaceLightMesh(const char* name);
// The archive's files for the lights: each light's two meshes (world coordinates) and each
// texture's frames.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoRaceLightFiles();
// The colour at the middle of lamp `lamp` (0-based) of the start lights' frame `frame`, and
// the pit lights' colour in frame `frame`: what a test reads back.
uint32_t DemoStartLampColour(int frame, int lamp);
// The centre of a light's lamp face (the glow quad sits just in front of it).
Vec3d DemoRaceLightFace(const DemoRaceLight& light);
