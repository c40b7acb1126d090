// The demo car drawn on the OpenGL back end (golden images): the player's car in its paint
// scheme in each view mode 0-3, and with its brake light lit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/gl_backend.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "presentation/tests/vehgfx_gl_stage.h"
#include "presentation/vehgfx.h"
#include "presentation/vehgfx_damage.h"

namespace {

const char* kGolden = "presentation/tests/golden";
using namespace vehgfx_gl;

struct GlCar {
  VehicleGraphicsDemoScene demo{kStage, true, kWidth, kHeight};
  VehicleGraphics* car = nullptr;

  bool Load() {
    if (!demo.ok) {
      ADD_FAILURE() << "no OpenGL device or track scene: " << EngineCore::LastErrorText();
      return false;
    }
    View* view = demo.scene->FindView("MAINVIEW");
    if (view == nullptr) {
      ADD_FAILURE() << "no MAINVIEW";
      return false;
    }
    view->SetActive(true);
    PlaceView(*view, Vec3f(4.5f, 2.4f, 7.5f), Vec3f(0.0f, 0.6f, 0.0f));
    car = &VehicleGraphicsDemoScene::LoadCar(0, ClockZero);
    if (car->GetRootInstance() == nullptr) {
      ADD_FAILURE() << "the car did not load";
      return false;
    }
    car->SetTransform(Vec3f(), Vec3f(), Mat3f());
    car->Update();
    return true;
  }
  void Expect(const char* name) {
    GraphicsDevice& device = GraphicsDevice::Global();
    DrawScene(device, *demo.scene);
    golden::Frame f;
    ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
    golden::ExpectMatches(kGolden, name, f);
  }
};

TEST(VehicleGraphicsGl, ViewModesInTheCarsScheme) {
  GlCar g;
  ASSERT_TRUE(g.Load());
  // The exterior first: it places every part; the cockpit modes then draw the root without
  // updating it.
  const char* names[4] = {"car_mode0", "car_mode1", "car_mode2", "car_mode3"};
  for (int mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    g.car->SetViewMode(mode, true);
    g.Expect(names[mode]);
  }
}

TEST(VehicleGraphicsGl, BrakeLightLit) {
  GlCar g;
  ASSERT_TRUE(g.Load());
  g.car->SetViewMode(VehicleGraphics::kViewExterior, true);
  g.car->SetBrakeWanted(true);
  g.car->Update();
  ASSERT_TRUE(g.car->IsBrakeLightOn());
  g.Expect("car_brake_light");
}

// A blow on the left rear corner (the side the view looks at): the body's vertices there move
// in along the blow and take the dent's grey.
TEST(VehicleGraphicsGl, DentedByAnImpact) {
  GlCar g;
  ASSERT_TRUE(g.Load());
  g.car->SetViewMode(VehicleGraphics::kViewExterior, true);
  ASSERT_GT(g.car->GetDeformablePartCount(), 0);
  g.car->AddImpact(1.0f, Vec3f(0.95f, 0.5f, 2.55f) + g.car->GetGraphicalOffset(), Vec3f(-0.45f, -0.1f, -0.4f));
  // The drawn body (below the root, whose own mesh is the hull) is what moved.
  int moved = 0;
  for (const DeformablePart::MeshTable& t : g.car->GetDeformablePart(0)->meshes) {
    if (t.mesh->owner == nullptr || t.mesh->owner->Name() != "BODY") continue;
    for (const DeformablePart::Vertex& v : t.vertices) moved += v.current != v.rest;
  }
  EXPECT_GT(moved, 0);
  g.car->Update();
  g.Expect("car_dented");
}

}  // namespace
