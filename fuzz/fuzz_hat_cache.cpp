// Fuzzes the height-tree cache reader: the bytes are read as a cache file (plain, and the
// same bytes gzip-compressed) with a small material table. A tree that loads must answer
// queries over its whole grid without reaching outside its arrays.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dynamics/hat_tree.h"
#include "fuzz/scratch_file.h"
#include "fuzz/terrain_materials.h"
#include "presentation/specialfx.h"

namespace {

constexpr char kScene[] = "Tracks\\Oval\\Oval.scn";

void Exercise(const HatTree& tree) {
  const double width = tree.GetInverseWidth() != 0.0 ? 1.0 / tree.GetInverseWidth() : 1.0;
  const double depth = tree.GetInverseDepth() != 0.0 ? 1.0 / tree.GetInverseDepth() : 1.0;
  for (int i = -1; i <= HatTree::kGridSize; i += 3) {
    for (int k = -1; k <= HatTree::kGridSize; k += 3) {
      HatQuery q;
      q.x = tree.GetOriginX() + i * width;
      q.z = tree.GetOriginZ() + k * depth;
      q.limit = 1e30;
      float n[3];
      if (tree.GetNormal(q, n) != nullptr && !(n[1] > 0.0f)) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HatTree tree;
  const std::string plain = fuzzing::WriteScratchFile("hat", ".hat", data, size);
  if (!plain.empty()) {
    if (tree.LoadCache(plain.c_str(), kScene, fuzzing::SmallTerrainMaterials()) == 0) Exercise(tree);
    os::RemoveFile(plain.c_str());
  }
  // The same bytes as a gzip file.
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(size)) + 32);
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (done) {
      const std::string gz = fuzzing::WriteScratchFile("hatgz", ".hat", packed.data(), packed.size());
      if (!gz.empty()) {
        if (tree.LoadCache(gz.c_str(), kScene, fuzzing::SmallTerrainMaterials()) == 0) Exercise(tree);
        os::RemoveFile(gz.c_str());
      }
    }
  }
  return 0;
}
