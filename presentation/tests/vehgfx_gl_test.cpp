// The demo car drawn on the OpenGL back end (golden images): the player's car in its paint
// scheme in each view mode 0-3, and with its brake light lit; the demo field of ten cars,
// each in its own scheme.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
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
#include "vehicles/vehicle_list.h"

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

// The scheme file's name of a definition's scheme, upper case, without its folder.
std::string SchemeFile(const VehicleDefinition& d, int n) {
  char path[520];
  if (!d.GetPaintSchemePath(n, path, sizeof path)) return std::string();
  std::string name(path);
  name = name.substr(name.find_last_of("\\/") + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The ten race cars of the demo field on a grid, two abreast, each loaded into its own slot:
// each shows its own scheme (the one named like its file), on its own copy of the paint
// materials, however many cars were painted after it. A scheme chosen for a slot is the one
// its car then wears.
TEST(VehicleGraphicsGl, TheFieldInTenSchemes) {
  VehicleGraphicsDemoScene demo{kStage, true, kWidth, kHeight};
  ASSERT_TRUE(demo.ok) << "no OpenGL device or track scene: " << EngineCore::LastErrorText();
  View* view = demo.scene->FindView("MAINVIEW");
  ASSERT_NE(view, nullptr);
  view->SetActive(true);
  PlaceView(*view, Vec3f(34.0f, 36.0f, 14.0f), Vec3f(0.0f, 0.0f, 0.0f));
  std::vector<int> raceCars;
  for (int i = 0; i < GetVehicleList().GetCount() && raceCars.size() < 10; ++i) {
    const VehicleDefinition* d = GetVehicleList().GetDefinition(i);
    std::string file = d->filePath;
    for (char& c : file) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (file.find("STOCK") != std::string::npos && d->graphicsFile.find("PACECAR") == std::string::npos) raceCars.push_back(i);
  }
  ASSERT_EQ(raceCars.size(), 10u) << GetVehicleList().GetCount() << " definitions, the first "
                                  << (GetVehicleList().GetCount() > 0 ? GetVehicleList().GetDefinition(0)->filePath : "");
  std::vector<std::string> worn;
  for (int slot = 0; slot < 10; ++slot) {
    VehicleSlot& s = VehicleGraphicsDemoScene::Slot(slot);
    s.SetDefinition(raceCars[static_cast<size_t>(slot)]);
    s.GetVehicle().SetControlMode(1, 0);
    VehicleGraphics& g = s.GetVehicle().GetGraphics();
    g.SetTimeSource(ClockZero);
    g.SetSchemeIndex(0);
    g.Load(true);
    ASSERT_NE(g.GetRootInstance(), nullptr) << slot;
    // Two abreast, 7 m between the rows, the nose (-z) up the grid.
    g.SetTransform(Vec3f(slot % 2 == 0 ? 2.2f : -2.2f, 0.0f, -14.0f + 7.0f * static_cast<float>(slot / 2)), Vec3f(), Mat3f());
    g.SetViewMode(VehicleGraphics::kViewExterior, true);
    g.Update();
    const VehicleDefinition& d = *GetVehicleList().GetDefinition(raceCars[static_cast<size_t>(slot)]);
    worn.push_back(std::string(d.ownPaintScheme));
    for (char& c : worn.back()) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  for (int slot = 0; slot < 10; ++slot) {
    SCOPED_TRACE(slot);
    const std::vector<std::string> paint = BodyPaint(VehicleGraphicsDemoScene::Graphics(slot));
    ASSERT_FALSE(paint.empty());
    for (const std::string& name : paint) EXPECT_EQ(name, worn[static_cast<size_t>(slot)]);
    for (int other = 0; other < slot; ++other) EXPECT_NE(worn[static_cast<size_t>(other)], worn[static_cast<size_t>(slot)]);
  }
  GraphicsDevice& device = GraphicsDevice::Global();
  DrawScene(device, *demo.scene);
  golden::Frame f;
  ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
  golden::ExpectMatches(kGolden, "car_field_schemes", f);

  // The last car reloaded with a scheme chosen for its slot (index 0 stands for the car's
  // own): another car's.
  VehicleGraphics& last = VehicleGraphicsDemoScene::Graphics(9);
  const VehicleDefinition& d = *GetVehicleList().GetDefinition(raceCars[9]);
  int chosen = 1;
  while (chosen < d.paintSchemeCount && SchemeFile(d, chosen) == worn[9]) ++chosen;
  ASSERT_LT(chosen, d.paintSchemeCount);
  last.Unload();
  last.SetSchemeIndex(chosen);
  last.Load(true);
  const std::vector<std::string> repainted = BodyPaint(last);
  ASSERT_FALSE(repainted.empty());
  for (const std::string& name : repainted) EXPECT_EQ(name, SchemeFile(d, chosen));
  // The first car keeps its own.
  for (const std::string& name : BodyPaint(VehicleGraphicsDemoScene::Graphics(0))) EXPECT_EQ(name, worn[0]);
  for (const std::string& name : BodyPaint(VehicleGraphicsDemoScene::Graphics(8))) EXPECT_EQ(name, worn[8]);
}

}  // namespace
