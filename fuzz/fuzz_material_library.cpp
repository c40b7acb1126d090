// Fuzzes standalone material library loading: the bytes become a library file that is
// loaded by name; the same bytes are also read as a version 420 run. A run is taken whole
// or not at all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/gfx/material/material_library.h"
#include "engine/util/byte_io.h"
#include "fuzz/scratch_file.h"

namespace {

void Check(const MaterialLibrary& lib) {
  for (int i = 0; i < lib.MaterialCount(); ++i) {
    const Material* m = lib.GetMaterial(i);
    if (m == nullptr || m->StageCount() > 8 || m->Name().size() > Material::kNameCapacity) __builtin_trap();
    for (const TextureStage& s : m->Stages()) {
      if (s.frameCount < 1) __builtin_trap();
      for (uint32_t f : s.frameSequence) {
        if (f >= static_cast<uint32_t>(s.frameCount)) __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("mat", ".mat", data, size);
  if (path.empty()) return 0;

  MaterialLibrary lib;
  if (lib.LoadFile(path.c_str()) != 0 && lib.MaterialCount() != 0) __builtin_trap();
  Check(lib);
  os::RemoveFile(path.c_str());

  MaterialLibrary other;
  ByteReader reader(data, size);
  if (other.ReadRecords(reader, 9, 420) != 0 && other.MaterialCount() != 0) __builtin_trap();
  Check(other);
  return 0;
}
