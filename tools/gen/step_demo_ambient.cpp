// The demo oval's ambient sounds: the crowd, air-horn and public-address recordings under
// the sound folder, and the emitters' marker mesh beside the track's archive (the scene
// file's emitter blocks name it).
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_ambient.h"
#include "tools/lib/wav_writer.h"

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

bool WriteSound(GenContext& ctx, const std::string& name, const std::vector<int16_t>& samples) {
  return GenWriteFile(ctx.Path(std::string(demo_ambient::kFolder) + name),
                      Bytes(WritePcmWav16(1, demo_ambient::kRate, samples)));
}

bool WriteDemoAmbient(GenContext& ctx) {
  if (!GenMakeDirs(ctx.Path(demo_ambient::kFolder)) || !GenMakeDirs(ctx.Path("Tracks/Oval"))) return false;
  if (!WriteSound(ctx, demo_ambient::kCrowdFile, DemoCrowdLoop())) return false;
  if (!WriteSound(ctx, demo_ambient::kAnnouncerFile, DemoAnnouncerLoop())) return false;
  for (int horn = 1; horn <= demo_ambient::kHorns; ++horn) {
    if (!WriteSound(ctx, DemoAirHornFile(horn), DemoAirHorn(horn))) return false;
  }
  return GenWriteFile(ctx.Path(std::string("Tracks/Oval/") + demo_ambient::kMarkerMesh),
                      Bytes(DemoSoundMarkerMesh()));
}

}  // namespace

VORTREK_GEN_STEP("demo_ambient", 53, WriteDemoAmbient);
