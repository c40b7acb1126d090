// Fuzzes standalone material library loading: the bytes become a library file that is
// loaded by name; the same bytes are also read as a version 420 run. A run is taken whole
// or not at all.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/gfx/material/material_library.h"
#include "engine/util/byte_io.h"
#include "platform/os/os_path.h"

namespace {

std::string ScratchFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vortrek_fuzz_mat_" +
           std::to_string(::getpid()) + ".mat";
  }();
  return path;
}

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
  const std::string path = ScratchFile();
  FILE* f = os::OpenFile(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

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
