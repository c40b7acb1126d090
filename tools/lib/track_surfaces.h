// The demo track's surface table: one row per surface kind of the cross-section, with the
// material-name prefixes it binds and its values, and the terrain.ini text written from it.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/track_description.h"

namespace track {

struct SurfaceRow {
  Surface surface;                    // the first kind the row serves
  std::vector<std::string> prefixes;  // MATERIALS: names beginning with these bind here
  float dry = 0.0f;                   // DRY
  float wet = -1.0f;                  // WET (grip at full wetness); negative: not written
  float resistance = 0.0f;            // RESISTANCE
  float bumpAmplitude = 0.0f;         // BUMPAMP as written (the game keeps a quarter)
  float bumpWavelength = 0.0f;        // BUMPWAVELEN; 0: not written
  float collisionFriction = 0.0f;     // COLLFRICT
  bool sparks = false;                // SPARKS
  float sink = 0.0f;                  // SINK
};

// The game path of the file and its place in the installation.
inline constexpr char kTerrainIniGamePath[] = "Tracks\\terrain.ini";
inline constexpr char kTerrainIni[] = "Tracks/terrain.ini";
// The prefix of both grass materials.
inline constexpr char kGrassPrefix[] = "GRASS";

// In file order: the first row whose prefix a name begins with binds it, so the pit wall
// comes before the outer wall (whose prefix is the pit wall's beginning).
const std::vector<SurfaceRow>& SurfaceTable();
// The row that binds a material name (upper case), or null.
const SurfaceRow* SurfaceFor(const std::string& materialName);
// terrain.ini: one [FEEDBACK] section per row, an empty line after each.
std::string TerrainIniText();

}  // namespace track
