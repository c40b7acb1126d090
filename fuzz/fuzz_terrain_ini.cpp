// Fuzzes the terrain.ini reader (both passes) over arbitrary bytes as an in-memory file: the
// counting pass must leave room for everything the filling pass keeps, every material's
// reactions must lie in the reaction array, and the lookups must stay inside the table.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/quiet_trace.h"
#include "presentation/terrain_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietTraceErrors();
  if (size < 1) return 0;
  TerrainIniContext context;
  context.sceneName = "OVAL";
  context.gameMode = data[0] & 7;
  context.waypointCount = 1000;
  context.seasonRaceValue = [](const char* key, std::string* value) {
    if (key[0] != 'S') return false;
    *value = "0.25";
    return true;
  };
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TerrainMaterialTable table;
  table.ReadText(text, context);
  for (int i = 0; i < table.GetCount(); ++i) {
    const TerrainMaterial* m = table.GetMaterial(i);
    if (m->reactionCount < 0 || m->reactionCount > TerrainMaterial::kMaxReactions) __builtin_trap();
    for (int k = 0; k < m->reactionCount; ++k) {
      const TerrainReaction* r = m->reactions[k];
      if (r == nullptr || table.GetReaction(r->index) != r) __builtin_trap();
    }
    if (table.Find(m->prefixes.c_str()) > i && !m->prefixes.empty()) {
      // An earlier material may bind the name; a later one never does.
      __builtin_trap();
    }
  }
  for (int i = 0; i < table.GetReactionCount(); ++i) {
    if (table.GetReaction(i)->count < 0) __builtin_trap();
  }
  return 0;
}
