// Fuzzes the prebuilt ground tree's reader: the bytes are read under the key they carry (so
// that the key's check lets them through), from memory and from a file. A tree that loads
// must answer queries over its whole grid, fresh and along a moving point, without reaching
// outside its arrays (its coefficients are whatever the file says, so the answers are not
// judged).
#include <cstdint>
#include <cstring>
#include <string>

#include "dynamics/hat_tree.h"
#include "fuzz/scratch_file.h"
#include "fuzz/terrain_materials.h"
#include "presentation/specialfx.h"

namespace {

void Exercise(const HatTree& tree) {
  const double width = tree.GetInverseWidth() != 0.0 ? 1.0 / tree.GetInverseWidth() : 1.0;
  const double depth = tree.GetInverseDepth() != 0.0 ? 1.0 / tree.GetInverseDepth() : 1.0;
  HatQuery moving;
  for (int i = -1; i <= HatTree::kGridSize; ++i) {
    for (int k = -1; k <= HatTree::kGridSize; k += 3) {
      for (HatQuery* q : {&moving, static_cast<HatQuery*>(nullptr)}) {
        HatQuery fresh;
        HatQuery& use = q != nullptr ? *q : fresh;
        use.x = tree.GetOriginX() + (i + 0.3) * width;
        use.z = tree.GetOriginZ() + (k + 0.6) * depth;
        use.limit = 1e30;
        use.bestDistance = 1e37;
        float n[3];
        tree.GetNormal(use, n);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t key = 0;
  if (size >= 20) {
    for (int i = 0; i < 8; ++i) key |= uint64_t{data[12 + i]} << (8 * i);
  }
  HatTree tree;
  if (tree.LoadPrebuiltBytes(data, size, key, fuzzing::SmallTerrainMaterials()) == 0) Exercise(tree);
  const std::string path = fuzzing::WriteScratchFile("htb", ".htb", data, size);
  if (!path.empty()) {
    if (tree.LoadPrebuilt(path.c_str(), key, fuzzing::SmallTerrainMaterials()) == 0) Exercise(tree);
    os::RemoveFile(path.c_str());
  }
  return 0;
}
