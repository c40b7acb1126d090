// The pre-race fly-over of the demo installation: the jet's mesh and its straight pass in
// "Common\Jets.mas" below the season's tracks folder, and the fanfare that plays with it.
#pragma once

#include <cstdint>
#include <vector>

namespace demo_jet {
// Below the installation: SEASONDIR "Season04\" + TRACKSDIR "Tracks\" + "Common\Jets.mas" (names
// resolve in any case; the folder is the one the sky's clouds lie in).
inline constexpr char kArchive[] = "Season04/Tracks/COMMON/Jets.mas";
inline constexpr char kMesh[] = "JET.MTS";
inline constexpr char kAnimation[] = "JET.ANM";
inline constexpr char kNode[] = "JET";  // the mesh's one node, which the pass moves
// The pass: straight along +z through the placement, at the animation's frame rate.
inline constexpr double kPassLength = 600.0;  // metres
inline constexpr double kPassSeconds = 6.0;
inline constexpr float kFrameRate = 10.0f;
// The fanfare: SOUNDDIR "Audio\" + "ambient\prerace.mp3", MPEG-1 Layer II.
inline constexpr char kFanfare[] = "Audio/Ambient/prerace.mp3";
inline constexpr int kFanfareRate = 22050;
inline constexpr int kFanfareKbps = 64;
}  // namespace demo_jet

// A small delta-wing jet (fuselage, wings, fin) pointing along +z, about 15 m long.
std::vector<uint8_t> DemoJetMesh();
// The pass: the node moves kPassLength along z over kPassSeconds, centred on the placement.
std::vector<uint8_t> DemoJetAnimation();
// The fanfare as mono samples at kFanfareRate: a brass-like rising call over a drum roll.
std::vector<int16_t> DemoFanfarePcm();
// The fanfare encoded (Layer II, mono); empty when the encoder fails.
std::vector<uint8_t> DemoFanfareFile();
