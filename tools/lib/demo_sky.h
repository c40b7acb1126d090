// The demo oval's sky for the weather: the sky dome as the skybox instance, a high cloud
// layer that rides with the camera's height, and the fair-weather and rain cloud decks the
// weather fades in and rolls across the sky. The cloud decks use the materials "CLOUDSNY"
// and "CLOUDRNY", whose textures the weather replaces with the cloud sets it draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo_sky {
inline constexpr char kSkyboxInstance[] = "SKYBOXI";
inline constexpr char kLayerInstance[] = "CLOUDS";
inline constexpr char kFairInstance[] = "CLOUDSNY";
inline constexpr char kRainInstance[] = "CLOUDRNY";
inline constexpr char kFairMaterial[] = "CLOUDSNY";
inline constexpr char kRainMaterial[] = "CLOUDRNY";
// The scene's own cloud textures (frame A of each family), loose in the track's folder.
inline constexpr char kFairTexture[] = "PCCLOUDSA.TGA";
inline constexpr char kRainTexture[] = "PCCLOUDRA.TGA";
inline constexpr char kLayerMesh[] = "OVALCLOUDS.MTS";
inline constexpr char kFairMesh[] = "OVALCLOUDSNY.MTS";
inline constexpr char kRainMesh[] = "OVALCLOUDRNY.MTS";
// Heights of the decks above the ground (the instances' rest positions) and their radius,
// which keeps them inside the sky dome.
inline constexpr double kLayerHeight = 420.0;
inline constexpr double kFairHeight = 340.0;
inline constexpr double kRainHeight = 280.0;
inline constexpr double kDeckRadius = 1300.0;
// The opacity each deck has before the weather sets it: the fair-weather material (the high
// layer's, which the weather never fades, and the fair deck's) shows faintly, the rain
// clouds not at all.
inline constexpr float kFairAlpha = 0.5f;
inline constexpr float kRainAlpha = 0.0f;
}  // namespace demo_sky

// A flat deck of `radius` seen from below, at the height of its instance.
std::vector<uint8_t> DemoCloudDeckMesh(const std::string& material, const std::string& texture, uint32_t rgb,
                                       float alpha, double radius);
// One tiling cloud texture (value noise in the alpha channel): `grey` the cloud's colour,
// `cover` how much of the sky it fills.
std::vector<uint8_t> DemoCloudTexture(uint32_t seed, uint8_t grey, float cover);
// The INSTANCE blocks' keys of the skybox and the three decks.
std::vector<std::string> DemoSkyboxKeys(const char* skyMesh);
std::vector<std::string> DemoCloudDeckKeys(const char* mesh, double height);
