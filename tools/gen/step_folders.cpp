// The installation's default folder tree (the folders Config.ini names by default).
#include "tools/gen/gen_registry.h"

// Makes a fixed list of folders under the context's root and returns false at the first failure,
// leaving those already made in place.
static bool WriteFolders(GenContext& ctx) {
  // The dictionary step writes into Options without a GenMakeDirs call of its own, so check such
  // steps before removing an entry.
  static const char* const kFolders[] = {
      "Season04",      "Audio",          "Audio/Vehicle", "Audio/Options", "Audio/Music",
      "Audio/Commentary", "Options",     "Options/Movies", "Options/Flags", "VCR",
      "Movies",        "Movies/InTheGame", "Tracks",      "Vehicles",      "Drivers",
      "Log",           "Save",           "Save/__CreateACar", "School",    "CreateACar",
      "DevFiles/CamEd", "HAT",
  };
  for (const char* f : kFolders) {
    if (!GenMakeDirs(ctx.Path(f))) return false;
  }
  return true;
}

VORTREK_GEN_STEP("folders", 0, WriteFolders);
