// For the ground-tree fuzz targets: a small material table (asphalt and grass) that the trees
// they load are read against.
#pragma once

#include "presentation/terrain_ini.h"

namespace fuzzing {

inline const TerrainMaterialTable& SmallTerrainMaterials() {
  static const TerrainMaterialTable table = [] {
    TerrainMaterialTable t;
    t.ReadText("[FEEDBACK]\nMATERIALS=DRYASPHALT\nDRY=1.0 WET=0.8\n\n[FEEDBACK]\nMATERIALS=GRASS\nDRY=0.6 SINK=0.01\n\n");
    return t;
  }();
  return table;
}

}  // namespace fuzzing
