// Reflection mappers each frame: where a mapper's view is placed, and the scene drawn
// through every mapper's view before the scene's own views.
#include <gtest/gtest.h>

#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/reflection_mapper.h"
#include "engine/gfx/render/reflection_update.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/render/tests/render_fixture.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"

namespace {

using rendertest::RenderFixture;

void ExpectNear(const Vec3f& a, const Vec3f& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(ReflectionUpdate, TheViewLooksFromAboveTheReflectingInstance) {
  Instance car;
  car.SetPlacement(10, 2, -4, 0.25f, 1.5f, 0.5f);
  ReflectionMapper attached;
  attached.instance = &car;
  ReflectionViewPlacement p = ReflectionPlacementFor(attached);
  // The eye 1.5 above (10, 2, -4), stored negated; pitched a quarter turn, against the heading.
  ExpectNear(p.stored, {-10, -3.5f, 4});
  ExpectNear(p.angles, {kPi / 2, -1.5f, 0});
  p = ReflectionPlacementFor(ReflectionMapper{});  // unattached: as for the origin
  ExpectNear(p.stored, {0, -1.5f, 0});
  ExpectNear(p.angles, {kPi / 2, 0, 0});

  View view("REFVIEW");
  attached.view = &view;
  PlaceReflectionView(attached);
  ExpectNear(view.EyePosition(), {10, 3.5f, -4});
}

TEST(ReflectionUpdate, EveryMapperViewDrawsTheSceneBeforeTheViews) {
  DeviceFixture dev;
  ASSERT_EQ(dev.Create(), 0);
  RenderFixture f;
  ReflectionMapperList mappers;
  f.scene.InstanceLists().library->SetReflectionMappers(&mappers);
  View mapperView;
  ReflectionViewSetup setup;
  ConfigureReflectionView(mapperView, setup);
  EXPECT_EQ(mapperView.Name(), "REFVIEW");
  EXPECT_EQ(mapperView.NearClip(), 1.0f);
  EXPECT_EQ(mapperView.FarClip(), 1000.0f);
  EXPECT_TRUE(mapperView.IsActive());
  ReflectionMapper mapper;
  mapper.view = &mapperView;
  mappers.Mappers().push_back(mapper);

  // Nothing to draw in a scene without instances.
  EXPECT_EQ(UpdateReflectionMappers(dev.device, f.scene), 0);

  // One quad below the mapper's eye and one in front of the main view.
  Material* m = f.AddMaterial();
  Mesh* below = RenderFixture::QuadMesh({0, -10, 0}, 3, m);
  Mesh* ahead = RenderFixture::QuadMesh({0, 0, 10}, 1, m);
  for (Mesh* mesh : {below, ahead}) ASSERT_EQ(mesh->BuildBuffers(dev.device, false), 0);
  f.AddInstance(below);
  f.AddInstance(ahead);
  dev.device.BeginScene(1);
  EXPECT_EQ(UpdateReflectionMappers(dev.device, f.scene), 1);
  dev.device.EndScene(1);

  // DrawScene draws the mapper's view first, then the scene's own.
  f.scene.CountReflector();
  dev.Log().Clear();
  DrawScene(dev.device, f.scene);
  EXPECT_EQ(dev.Log().Count(gpu::Op::kClear), 2u);
  f.scene.InstanceLists().library->SetReflectionMappers(nullptr);
}

}  // namespace

namespace {

// A scene keeps the mappers of its own materials: a material with a render-target
// environment stage gets one, whose view the scene makes and owns apart from the views it
// draws; a material without that stage gets none.
TEST(ReflectionUpdate, TheSceneKeepsTheMappersOfItsMaterials) {
  RenderFixture f;
  MaterialLibrary& library = *f.scene.GetMaterialLibrary();
  Material* plain = nullptr;
  ASSERT_EQ(library.CreateMaterial("PLAIN", 0, 0, "T", nullptr, &plain), 0);
  EXPECT_EQ(f.scene.AddReflectionMapper(2, plain), -1);
  Material* env = nullptr;
  ASSERT_EQ(library.CreateMaterial("ENV", 0, 0, "T", "SKY", &env), 0);
  EXPECT_EQ(f.scene.AddReflectionMapper(2, env), -1);  // an environment map, not drawn
  env->Stages()[1].flags |= stage_flags::kTargetRequested;
  ASSERT_EQ(f.scene.AddReflectionMapper(2, env), 0);
  ASSERT_EQ(f.scene.ReflectionMappers().Count(), 1);
  const ReflectionMapper& mapper = f.scene.ReflectionMappers().Mappers()[0];
  EXPECT_EQ(mapper.kind, 2);
  ASSERT_NE(mapper.view, nullptr);
  EXPECT_EQ(mapper.view->Name(), "REFVIEW");
  EXPECT_EQ(f.scene.FindView("REFVIEW"), nullptr);
  EXPECT_EQ(library.ReflectionMappers(), &f.scene.ReflectionMappers());
}

}  // namespace
