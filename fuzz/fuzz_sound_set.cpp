// Fuzzes the vehicle sound-set reader: the bytes are read as a sound-set file over both
// sets, and the engine layers read are played through a set without samples.
#include <cmath>
#include <cstdint>
#include <string>

#include "audio/vehicle_sounds.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("sound_set", ".sfx", data, size);
  if (path.empty()) return 0;
  ResetDefaultSoundSets();
  SoundSetSources inside, outside;
  if (!ReadSoundSetFile(path.c_str(), &inside, &outside)) __builtin_trap();
  for (const SoundSetSources* set : {&inside, &outside}) {
    for (const std::string& file : set->files) {
      if (file.size() >= 384) __builtin_trap();  // no value is longer than a line
    }
    EngineLayerSet layers;
    layers.layers = set->layers;
    layers.CountLayers();
    for (const EngineLayer& l : set->layers) layers.Play(l.min, Vec3f{}, Vec3f{}, 1.0f);
  }
  const EngineVolumeTerms& p = GetSoundSetGlobals().player;
  if (std::fabs(p.minimum + p.throttleFraction + p.revFraction - 1.0f) > 0.0001f) __builtin_trap();
  os::RemoveFile(path.c_str());
  return 0;
}
