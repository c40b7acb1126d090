// The demo car's sounds: the default sound-set file under the season's vehicles folder, the
// stock car's own sound-set file beside its definitions, and the recordings in the
// vehicle-sound folder.
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_vehicle_sounds.h"
#include "tools/lib/wav_writer.h"

namespace {

bool WriteDemoVehicleSounds(GenContext& ctx) {
  using namespace demo_vehicle_sounds;
  if (!GenMakeDirs(ctx.Path(kFolder)) || !GenMakeDirs(ctx.Path("Season04/Vehicles")) ||
      !GenMakeDirs(ctx.Path("Vehicles/Stock"))) {
    return false;
  }
  for (const DemoVehicleSound& sound : DemoVehicleSounds()) {
    const std::vector<uint8_t> wav = WritePcmWav16(1, kRate, sound.samples);
    if (!GenWriteFile(ctx.Path(std::string(kFolder) + sound.file), std::string(wav.begin(), wav.end()))) return false;
  }
  return GenWriteFile(ctx.Path(kDefaultSetPath), DemoDefaultSoundSet()) &&
         GenWriteFile(ctx.Path(kCarSetPath), DemoCarSoundSet());
}

}  // namespace

VORTREK_GEN_STEP("demo_vehicle_sounds", 54, WriteDemoVehicleSounds);
