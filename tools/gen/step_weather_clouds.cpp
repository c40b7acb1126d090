// The cloud textures of the weather's sky: "COMMON\LOGOMAP.MAS" under the season's tracks
// folder with two fair-weather ("CLOUDS1", "CLOUDS2") and two rain ("CLOUDR1", "CLOUDR2")
// sets of four textures A-D, drawn as value noise of a few octaves into the alpha channel.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_sky.h"
#include "tools/lib/mas_writer.h"

namespace {

bool WriteWeatherClouds(GenContext& ctx) {
  MasWriter archive;
  struct Set {
    const char* name;
    uint8_t grey;
    float cover;
  };
  const Set sets[] = {{"CLOUDS1", 250, 0.45f}, {"CLOUDS2", 240, 0.6f}, {"CLOUDR1", 120, 0.85f}, {"CLOUDR2", 100, 0.95f}};
  uint32_t seed = 11;
  for (const Set& set : sets) {
    for (char letter = 'A'; letter <= 'D'; ++letter) {
      archive.AddCompressed(std::string(set.name) + letter + ".TGA", DemoCloudTexture(seed++, set.grey, set.cover));
    }
  }
  if (!GenMakeDirs(ctx.Path("Season04/Tracks/COMMON")) ||
      !archive.WriteFile(ctx.Path("Season04/Tracks/COMMON/LOGOMAP.MAS"))) {
    return false;
  }
  // The scene's own sky: the three cloud decks and their first textures, which the weather
  // replaces with the sets it draws from the archive.
  using namespace demo_sky;
  const std::string folder = "Tracks/Oval/";
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {kFairTexture, DemoCloudTexture(3, 250, 0.5f)},
      {kRainTexture, DemoCloudTexture(5, 110, 0.9f)},
      {kLayerMesh, DemoCloudDeckMesh(kFairMaterial, kFairTexture, 0xFFFFFF, kFairAlpha, kDeckRadius)},
      {kFairMesh, DemoCloudDeckMesh(kFairMaterial, kFairTexture, 0xFFFFFF, kFairAlpha, kDeckRadius)},
      {kRainMesh, DemoCloudDeckMesh(kRainMaterial, kRainTexture, 0xFFFFFF, kRainAlpha, kDeckRadius)},
  };
  if (!GenMakeDirs(ctx.Path("Tracks/Oval"))) return false;
  for (const auto& [name, bytes] : files) {
    if (bytes.empty() || !GenWriteFile(ctx.Path(folder + name), std::string(bytes.begin(), bytes.end()))) return false;
  }
  return true;
}

}  // namespace

VORTREK_GEN_STEP("weather_clouds", 52, WriteWeatherClouds);
