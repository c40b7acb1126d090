// Lights: the setters' order rules, the per-instance light table and the half vector.
#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/light/light.h"

namespace {

TEST(LightTest, SetterCases) {
  Light l;
  uint32_t sceneFlags = 0;
  l.SetSceneFlagWord(&sceneFlags);
  EXPECT_EQ(l.Init("SUNLIGHT_WITH_A_LONG_NAME", light_flags::kDirectional), 0);
  EXPECT_EQ(l.Name(), "SUNLIGHT_WITH_A");
  EXPECT_EQ(l.Flags(), 0x181u);
  EXPECT_EQ(l.Direction(), (Vec3f{0, 0, -1}));
  EXPECT_EQ(l.Slot(1)->colour, (Vec3f{0, 0, 0}));
  EXPECT_EQ(l.Slot(2)->colour, (Vec3f{1, 1, 1}));

  // A colour set before the intensity is scaled by the intensity it had (1.0); the later
  // intensity leaves the colour alone; a colour set after it is scaled by it.
  l.SetColour(2, 255, 51, 0);
  EXPECT_EQ(sceneFlags, kSceneLightingChanged);
  l.SetIntensity(2, 0.5f);
  EXPECT_FLOAT_EQ(l.Slot(2)->colour.x, 1.0f);
  EXPECT_FLOAT_EQ(l.Slot(2)->colour.y, 0.2f);
  l.SetColourPacked(3, 0xFF8000);
  l.SetIntensity(3, 2.0f);
  l.SetColourPacked(3, 0xFF8000);
  EXPECT_FLOAT_EQ(l.Slot(3)->colour.x, 2.0f);
  EXPECT_FLOAT_EQ(l.Slot(3)->colour.y, 128.0f * 0.003921569f * 2.0f);

  // Unknown slots change and report nothing.
  l.SetColour(4, 1, 2, 3);
  l.SetColour(0, 1, 2, 3);
  l.SetIntensity(4, 9.0f);
  float out = -1.0f;
  l.GetIntensity(4, &out);
  EXPECT_EQ(out, -1.0f);
  l.GetIntensity(2, &out);
  EXPECT_EQ(out, 0.5f);
  EXPECT_EQ(l.Slot(4), nullptr);

  // Directions are normalised unless zero.
  l.SetDirection(0, 3, 4);
  EXPECT_EQ(l.Direction(), (Vec3f{0, 0.6f, 0.8f}));
  l.SetDirection(0, 0, 0);
  EXPECT_EQ(l.Direction(), (Vec3f{0, 0, 0}));

  // Planes store -d; indices outside 0..5 change nothing.
  l.SetPlane(5, 1, 2, 3, 4);
  EXPECT_EQ(l.Plane(5), (Vec4f{1, 2, 3, -4}));
  for (int bad : {6, -1}) l.SetPlane(bad, 9, 9, 9, 9);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(l.Plane(i), (Vec4f{0, 0, 0, 0}));
  EXPECT_EQ(l.Plane(5), (Vec4f{1, 2, 3, -4}));

  l.SetCastShadow(true);
  l.SetActive(false);
  EXPECT_EQ(l.Flags(), 0x901u);
}

// A list of lights linked in order.
std::vector<Light> MakeList(int n, uint32_t type) {
  std::vector<Light> lights(n);
  for (int i = 0; i < n; ++i) {
    lights[i].Init("L", type);
    if (i + 1 < n) lights[i].next = &lights[i + 1];
  }
  return lights;
}

// A volume light whose box is |x|,|y|,|z| <= 10 around `centre`.
void SetBox(Light& l, const Vec3f& centre) {
  // Inside when n.p + stored d <= 0: outward normals, stored d = -(n.c) - 10.
  const Vec3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int i = 0; i < 6; ++i) l.SetPlane(i, normals[i].x, normals[i].y, normals[i].z, Dot(normals[i], centre) + 10.0f);
  l.SetFlagBits(light_flags::kPrepared);
}

TEST(LightTest, GatheringTakesVolumeLightsFirstAndAtMostEight) {
  std::vector<Light> volumes = MakeList(3, light_flags::kVolume);
  SetBox(volumes[0], {0, 0, 0});
  SetBox(volumes[1], {100, 0, 0});  // too far away
  SetBox(volumes[2], {0, 0, 11});   // touches the sphere's edge
  std::vector<Light> omnis = MakeList(9, light_flags::kStaticOmni);
  for (Light& l : omnis) {
    l.SetPosition(0, 0, 20);
    l.SetRange(19.5f);
  }
  omnis[1].SetActive(false);
  omnis[2].SetFlagBits(light_flags::kExcluded);
  omnis[3].SetRange(4.0f);  // out of reach

  LightTarget target;
  target.sphereCentre = {0, 0, 0};
  target.radius = 1.0f;
  target.omniCentre = {0, 0, 0};
  LightTable table;
  table.count = 99;
  EXPECT_EQ(GatherInstanceLights(volumes.data(), omnis.data(), target, table), 8);
  EXPECT_EQ(table.entries[0].light, &volumes[0]);
  EXPECT_EQ(table.entries[1].light, &volumes[2]);
  EXPECT_EQ(table.entries[0].inverseRange, 0.0f);
  const Light* expectedOmnis[] = {&omnis[0], &omnis[4], &omnis[5], &omnis[6], &omnis[7], &omnis[8]};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(table.entries[2 + i].light, expectedOmnis[i]) << i;
  EXPECT_FLOAT_EQ(table.entries[2].inverseRange, 1.0f / 19.5f);

  // A ninth touching light is left out: with one more in reach the table stays at 8.
  omnis[3].SetRange(19.5f);
  EXPECT_EQ(GatherInstanceLights(volumes.data(), omnis.data(), target, table), 8);
  EXPECT_EQ(table.entries[2].light, &omnis[0]);
  EXPECT_EQ(table.entries[3].light, &omnis[3]);
  EXPECT_EQ(table.entries[7].light, &omnis[7]);

  // A volume light the scene has not prepared is not gathered.
  volumes[0].ClearFlagBits(light_flags::kPrepared);
  GatherInstanceLights(volumes.data(), nullptr, target, table);
  EXPECT_EQ(table.count, 1);
  EXPECT_EQ(table.entries[0].light, &volumes[2]);
}

TEST(LightTest, HalfVector) {
  std::vector<Light> suns = MakeList(2, light_flags::kDirectional);
  suns[1].SetDirection(0, -1, 0);
  suns[1].SetFlagBits(light_flags::kPrepared);
  Mat4f camera;
  camera.SetTranslation({0, 0, -10});
  Vec3f h{7, 7, 7};
  ASSERT_TRUE(ComputeHalfVector(suns.data(), {0, 0, 20}, camera, &h));
  // V = (0,0,10) normalised and negated = (0,0,-1); H = V - (0,-1,0), normalised.
  EXPECT_NEAR(h.x, 0.0f, 1e-6f);
  EXPECT_NEAR(h.y, 0.70710677f, 1e-6f);
  EXPECT_NEAR(h.z, -0.70710677f, 1e-6f);

  suns[1].ClearFlagBits(light_flags::kPrepared);
  h = {7, 7, 7};
  EXPECT_FALSE(ComputeHalfVector(suns.data(), {0, 0, 20}, camera, &h));
  EXPECT_EQ(h, (Vec3f{7, 7, 7}));
}

}  // namespace
