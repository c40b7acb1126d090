// The weather's sky: the skybox and cloud layers following the camera, the cloud materials
// scrolling, the fair-weather clouds fading in with the cloud cover and the rain clouds
// rolling in across the sky; and the cloud textures drawn from the tracks' common archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

class Instance;
class Material;
class MasArchive;
class Random;
class Scene;

class WeatherSky {
 public:
  static constexpr int kMaxLayers = 3;

  // Finds the scene's "SKYBOXI", "CLOUDS", "CLOUDSNY" and "CLOUDRNY" instances and the
  // cloud materials; the scroll rates draw from `random`. A missing part is left alone.
  void Init(Scene* scene, Random& random, bool cloudScroll);
  void Clear();
  // The draw step: the camera's world position, this frame's time and the displayed
  // conditions (0-1).
  void Update(const Vec3f& camera, float frameTime, float displayed, bool skyboxPositioning, bool cloudBlend);

  Instance* GetSkybox() const { return skybox_; }
  int GetLayerCount() const { return static_cast<int>(layers_.size()); }
  const std::vector<Instance*>& GetFairClouds() const { return fair_; }
  const std::vector<Instance*>& GetRainClouds() const { return rain_; }
  float GetScrollRate(int layer, int axis) const { return rates_[layer & 1][axis & 1]; }

  // The rain clouds' alpha at a position p (0 to 1 across the sky's x range) for displayed
  // conditions d: the front 2d - 1 moves across the range as d goes from 0.5 to 1.
  static float RollInAlpha(float p, float displayed);

 private:
  struct Layer {
    Instance* instance = nullptr;
    Vec3f rest;
  };
  void SetAlpha(Instance* instance, bool rollIn, float displayed);
  // Sends the sky instances' changed vertices to the device.
  void Upload();

  Instance* skybox_ = nullptr;
  Vec3f skyboxRest_;
  std::vector<Layer> layers_;
  std::vector<Instance*> fair_, rain_;
  Material* materials_[2] = {nullptr, nullptr};
  float rates_[2][2] = {};
  float rainMinX_ = 0.0f, rainMaxX_ = 0.0f;
  float lastDisplayed_ = -1.0f;
};

namespace weather {
// The archive the cloud textures come from, under the season's tracks folder.
inline constexpr const char* kCloudArchive = "COMMON\\LOGOMAP.MAS";
inline constexpr int kMaxCloudEntries = 256;
// Draws a fair-weather ("CLOUDS...") and a rain ("CLOUDR...") entry name; false when the
// archive has none of either.
bool ChooseCloudNames(const MasArchive& archive, Random& random, std::string* fair, std::string* rain);
// The texture of letter A-D for a chosen entry: its trailing A-D dropped, the extension kept
// (".TGA" when it has none): "CLOUDS2A.TGA", 'C' -> "CLOUDS2C.TGA".
std::string CloudTextureName(const std::string& entry, char letter);
// Loads the four textures of each name into the scene's "PCCLOUDS" and "PCCLOUDR" frames
// A-D through the engine's texture loader; the number of frames replaced.
int LoadCloudTextures(Scene* scene, const std::string& fair, const std::string& rain);
}  // namespace weather
