// The demo oval's ambient sounds: the crowd, air-horn and public-address recordings made
// by code (16-bit mono 22050 Hz), and the emitter instances of the track's scene that play
// them (each a small marker mesh, its kind in SPECIAL2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

namespace demo_ambient {
inline constexpr int kRate = 22050;
inline constexpr char kFolder[] = "Audio/Ambient/";  // below the installation (SOUNDDIR "Audio\")
inline constexpr char kCrowdFile[] = "fans_normal_1.wav";
inline constexpr char kAnnouncerFile[] = "announcer_1.wav";
inline constexpr int kHorns = 3;  // "air_horns_1.wav" .. "air_horns_3.wav"
inline constexpr char kMarkerMesh[] = "SOUNDMARK.MTS";  // in the track's folder
inline constexpr double kCrowdSeconds = 4.0;
inline constexpr double kAnnouncerSeconds = 6.0;
}  // namespace demo_ambient

// The recordings as samples; each loop joins its end to its start.
std::vector<int16_t> DemoCrowdLoop();
std::vector<int16_t> DemoAirHorn(int horn);  // 1..3
std::vector<int16_t> DemoAnnouncerLoop();
std::string DemoAirHornFile(int horn);

// One emitter of the scene.
struct DemoEmitter {
  const char* instance;
  int kind;  // the SPECIAL2 value
  Vec3d position;
};
// Two crowds along the grandstand, the air horns at its middle, the announcer's
// loudspeaker pole by the start line and an environment zone in the middle of the pit road.
std::vector<DemoEmitter> DemoEmitters();
// The marker: a small box on a thin post.
std::vector<uint8_t> DemoSoundMarkerMesh();
// The keys of an emitter's INSTANCE block: the marker mesh, SPECIAL2 and the placement.
std::vector<std::string> DemoEmitterKeys(const DemoEmitter& emitter);
