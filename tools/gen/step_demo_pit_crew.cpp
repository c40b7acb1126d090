// The demo pit crew: the 28 crew scripts under "PITS\", the crew's meshes and animations in
// their two archives, the pit sound, and each demo car's crew pictures in "PitCrewMaps"
// beside its paint scheme.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "race/pit_timing.h"
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/demo_pit_crew.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/wav_writer.h"

namespace {

using namespace demo_pit_crew;

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The air guns: a quarter second of rattling bursts.
std::vector<int16_t> PitSound() {
  constexpr int kRate = 22050;
  // The integer division gives 5512 samples, just under a quarter second.
  std::vector<int16_t> s(kRate / 4);
  // The fixed seed makes each run produce the same samples.
  uint32_t noise = 12345;
  for (size_t i = 0; i < s.size(); ++i) {
    // The unsigned product wraps at 32 bits by design. The sample takes the upper half, as the low
    // bits of such a generator repeat quickly.
    noise = noise * 1664525u + 1013904223u;
    // Forty bursts a second make a cycle of about 551 samples: the first half at full level, the
    // second at a fifth.
    const double burst = std::fmod(static_cast<double>(i) / kRate * 40.0, 1.0) < 0.5 ? 1.0 : 0.2;
    // The shifted noise spans -32768 to 32767, so the 0.3 factor keeps loud samples within about
    // 9830 either way and the cast cannot overflow.
    s[i] = static_cast<int16_t>((static_cast<int>(noise >> 16) - 32768) * 0.3 * burst);
  }
  return s;
}

bool WriteDemoPitCrew(GenContext& ctx) {
  for (int set = 0; set < pit_timing::kCrewSets; ++set) {
    for (bool mirrored : {false, true}) {
      const std::string folder = std::string(kFolder) + DemoCrewSetFolder(set, mirrored);
      if (!GenMakeDirs(ctx.Path(folder)) ||
          !GenWriteFile(ctx.Path(folder + "/PITCREW.SCR"), DemoCrewScript(set, mirrored)))
        return false;
    }
  }
  MasWriter meshes, animations;
  for (const auto& [name, bytes] : DemoCrewMeshes()) meshes.AddCompressed(name, bytes);
  for (const auto& [name, bytes] : DemoCrewAnimations()) animations.AddCompressed(name, bytes);
  // The 22050 here must equal kRate in PitSound, or the sound plays at another pitch and length.
  if (!meshes.WriteFile(ctx.Path(kMeshArchive)) || !animations.WriteFile(ctx.Path(kAnimationArchive)) ||
      !GenWriteFile(ctx.Path(std::string(kFolder) + kSound), Bytes(WritePcmWav16(1, 22050, PitSound()))))
    return false;
  for (const demo_drivers::Driver& d : demo_drivers::kDrivers) {
    char car[16];
    // Pads to two digits: 7 gives "Car07". The same name picks the car's folder and is passed on
    // to its pictures.
    std::snprintf(car, sizeof car, "Car%02d", d.number);
    const std::string folder = std::string("Vehicles/Stock/") + car + "/" + kMapsFolder;
    if (!GenMakeDirs(ctx.Path(folder))) return false;
    for (const auto& [name, picture] : DemoCrewMaps(car, d.color)) {
      if (!GenWriteFile(ctx.Path(folder + "/" + name), Bytes(WriteBmp(picture, 24)))) return false;
    }
  }
  return true;
}

}  // namespace

VORTREK_GEN_STEP("demo_pit_crew", 51, WriteDemoPitCrew);
