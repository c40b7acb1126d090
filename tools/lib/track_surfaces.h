// The demo track's surface table: one row per surface kind of the cross-section, with the
// material-name prefixes it binds and its values, and the terrain.ini text written from it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/track_description.h"

namespace track {

// A particle reaction line of terrain.ini.
struct ReactionRow {
  std::string kind;     // REACTION
  int max = 0;          // MAX
  std::string texture;  // TEX, a picture of the effects archive
  std::string items;    // the line's other items, as written
};

// A [TRACKVARS] variable.
struct TrackVariableRow {
  std::string name;
  float value = 0.0f;
};

struct SurfaceRow {
  Surface surface = Surface::kRacing;  // the first kind the row serves
  std::vector<std::string> prefixes;  // MATERIALS: names beginning with these bind here
  float dry = 0.0f;                   // DRY
  float wet = -1.0f;                  // WET (grip at full wetness); negative: not written
  std::string dryVariable;            // written instead of the numbers when set
  std::string wetVariable;
  std::string sound;                  // SOUND
  bool legal = false;                 // LEGAL=TRUE
  bool scraping = false;              // SCRAPING
  bool wallSkids = false;             // WALLSKIDS
  std::vector<ReactionRow> reactions;
  float resistance = 0.0f;            // RESISTANCE
  float bumpAmplitude = 0.0f;         // BUMPAMP as written (the game keeps a quarter)
  float bumpWavelength = 0.0f;        // BUMPWAVELEN; 0: not written
  float collisionFriction = 0.0f;     // COLLFRICT
  bool sparks = false;                // SPARKS
  float sink = 0.0f;                  // SINK
};

// The [TRACKVARS] the rows refer to.
const std::vector<TrackVariableRow>& TrackVariables();
// The [LOOSE] reactions (cars' engines, sparks, wall contacts).
const std::vector<ReactionRow>& LooseReactions();
// The effects archive the reactions' textures are read from ([LOOSE] names it by default),
// and its pictures by file name: each as a BMP and as a DDS that keeps its alpha.
inline constexpr char kEffectsArchive[] = "Vehicles/CMAPS.MAS";
std::vector<std::pair<std::string, std::vector<uint8_t>>> EffectsTextures();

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
// terrain.ini: the [TRACKVARS], one [FEEDBACK] section per row and the [LOOSE] reactions,
// an empty line after each section.
std::string TerrainIniText();

}  // namespace track
