// Scene lists and settings: views with their children, light lists by kind, the fog and
// ambient setters with their checks, group methods.
#include <gtest/gtest.h>

#include "engine/gfx/light/light.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"

namespace {

TEST(SceneSettings, FogAndAmbientSetters) {
  Scene scene;
  // Starting from zero means the kFogChanged bit checked below can only have come from the fog
  // setters.
  scene.flags = 0;
  scene.SetFogRange(50.0f, 10.0f);
  float start, end;
  scene.GetFogRange(&start, &end);
  EXPECT_EQ(start, 50.0f);
  EXPECT_EQ(end, 50.0f) << "an end below the start becomes the start";
  // The two arguments are checked separately: the negative start is ignored and 50 stays, while
  // the end of 80 is still taken.
  scene.SetFogRange(-1.0f, 80.0f);
  scene.GetFogRange(&start, &end);
  EXPECT_EQ(start, 50.0f);
  EXPECT_EQ(end, 80.0f);
  EXPECT_NE(scene.flags & scene_flags::kFogChanged, 0u);

  scene.SetFogDensity(0.25f);
  // A density of 1.5 is refused, not clamped to 1, so the 0.25 from the call before must survive.
  scene.SetFogDensity(1.5f);
  float density;
  scene.GetFogDensity(&density);
  EXPECT_EQ(density, 0.25f);

  scene.SetFogMode(fog_modes::kExp);
  EXPECT_EQ(scene.FogMode(), fog_modes::kExp);
  // An unknown mode does not keep the previous kExp; it switches fog off.
  scene.SetFogMode(0x12345);
  EXPECT_EQ(scene.FogMode(), fog_modes::kNone);

  int r, g, b;
  // No fog colour has been set here, so these are the values a new scene starts with.
  scene.GetFogColor(&r, &g, &b);
  EXPECT_EQ(r, 160);
  EXPECT_EQ(b, 180);
  // Channels go in as 0 to 255 and are kept as fractions: 51 / 255 = 0.2.
  scene.SetAmbientColor(255, 0, 51);
  EXPECT_FLOAT_EQ(scene.AmbientColor().x, 1.0f);
  EXPECT_FLOAT_EQ(scene.AmbientColor().z, 0.2f);

  scene.SetGroupMethod(kGroupMethodLinkSingle);
  EXPECT_EQ(scene.flags & (scene_flags::kGroupLinkSingle | scene_flags::kGroupDynamic), scene_flags::kGroupLinkSingle);
  // Unlike an unknown fog mode, an unknown group method leaves the earlier choice in place.
  scene.SetGroupMethod(77);
  EXPECT_EQ(scene.flags & (scene_flags::kGroupLinkSingle | scene_flags::kGroupDynamic), scene_flags::kGroupLinkSingle);
  scene.SetLightingMode(2);
  EXPECT_EQ(scene.flags & (scene_flags::kLightingMode1 | scene_flags::kLightingMode2), scene_flags::kLightingMode2);
  scene.SetLightingMode(0);
  EXPECT_EQ(scene.flags & (scene_flags::kLightingMode1 | scene_flags::kLightingMode2), 0u);
}

TEST(SceneLists, ViewsWithChildrenAndLightsByKind) {
  Scene scene;
  View *a, *b, *c, *d;
  ASSERT_EQ(scene.CreateView(&a, "A"), 0);
  ASSERT_EQ(scene.CreateView(&b, "B"), 0);
  ASSERT_EQ(scene.CreateView(&c, "C"), 0);
  ASSERT_EQ(scene.CreateView(&d, "D"), 0);
  scene.AddView(a);
  scene.AddView(b);
  // C and D are never passed to AddView, so the scene reaches them only through B.
  b->LinkChild(c, nullptr);
  b->LinkChild(d, nullptr);
  EXPECT_EQ(scene.FindView("C"), c);
  EXPECT_EQ(scene.FindView("D"), nullptr) << "only a view's direct child is looked at";
  scene.DestroyView(b);  // takes C and D with it
  EXPECT_EQ(scene.GetFirstView(), a);
  EXPECT_EQ(a->Next(), nullptr);
  // Removing only unlinks the view; it stays alive and still has to be destroyed below.
  scene.RemoveView(a);
  EXPECT_EQ(scene.GetFirstView(), nullptr);
  scene.DestroyView(a);

  // Lights need no separate add call, unlike views. The omni is created first so that the indices
  // below show kind outranking creation order.
  Light *omni, *sun, *sun2;
  ASSERT_EQ(scene.CreateLight(&omni, "LAMP", light_flags::kMovingOmni), 0);
  ASSERT_EQ(scene.CreateLight(&sun, "SUN", light_flags::kDirectional), 0);
  ASSERT_EQ(scene.CreateLight(&sun2, "SUN2", light_flags::kDirectional), 0);
  EXPECT_EQ(scene.GetLight(0), sun) << "directional lights count first";
  EXPECT_EQ(scene.GetLight(1), sun2);
  EXPECT_EQ(scene.GetLight(2), omni);
  EXPECT_EQ(scene.LightCount(light_flags::kDirectional), 2);
  // Of the three lights only the moving omni has an entry, which is why destroying it empties the
  // table while SUN2 remains.
  EXPECT_EQ(scene.LightWorkTable().size(), 1u);
  scene.RemoveLight(sun);
  EXPECT_EQ(scene.FirstLight(light_flags::kDirectional), sun2);
  EXPECT_EQ(scene.LightCount(light_flags::kDirectional), 1);
  scene.DestroyLight(omni);
  EXPECT_EQ(scene.FindLight("LAMP"), nullptr);
  EXPECT_TRUE(scene.LightWorkTable().empty());
  // A light marks its scene's lighting as changed.
  scene.flags = 0;
  sun2->SetDirection(0, -1, 0);
  EXPECT_NE(scene.flags & scene_flags::kChanged, 0u);
}

}  // namespace
