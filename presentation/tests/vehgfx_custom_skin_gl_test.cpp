// Custom skins on the OpenGL back end: two demo cars given part sets of the generated paint
// shop's models each keep their own composite picture ("_createACar_%02d.tga" per slot)
// although the paint shop writes one picture; the temporary skin file is gone afterwards;
// a career car in its model's skin finds every picture the skin asks for in its folder; and
// a golden image of a car in its custom skin.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/tests/paint_shop_fixture.h"
#include "presentation/part_set.h"
#include "presentation/tests/error_capture.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "presentation/tests/vehgfx_gl_stage.h"
#include "presentation/vehgfx.h"
#include "shell/config.h"

namespace {

const char* kGolden = "presentation/tests/golden";
using namespace vehgfx_gl;

// Slot `id` takes the definition `definition` (-1: the first stock car) with `set` as its
// part set and loads.
VehicleGraphics& LoadWithPartSet(int id, const PartSet& set, int definition = -1) {
  VehicleSlot& slot = VehicleGraphicsDemoScene::Slot(id);
  int stockCar = 0;
  while (stockCar + 1 < GetVehicleList().GetCount() &&
         GetVehicleList().GetDefinition(stockCar)->graphicsFile.find("PACECAR") != std::string::npos) {
    ++stockCar;
  }
  slot.SetDefinition(definition >= 0 ? definition : stockCar);
  slot.GetVehicle().SetControlMode(1, 0);
  VehicleGraphics& g = slot.GetVehicle().GetGraphics();
  g.SetTimeSource(ClockZero);
  g.SetPartSet(&set);
  g.Load(true);
  return g;
}

PartSet SetOf(const char* model, const char* style, uint32_t colour) {
  PartSet set;
  set.model = model;
  set.style = style;
  set.wordText = "7";
  set.layerColours = {colour};
  return set;
}

struct CustomSkinScene {
  VehicleGraphicsDemoScene demo{kStage, true, kWidth, kHeight};
  PaintShopFolders folders;

  bool Ready() {
    if (!demo.ok) return false;
    View* view = demo.scene->FindView("MAINVIEW");
    if (view == nullptr) return false;
    view->SetActive(true);
    PlaceView(*view, Vec3f(4.5f, 2.4f, 7.5f), Vec3f(0.0f, 0.6f, 0.0f));
    return true;
  }
};

TEST(VehicleGraphicsCustomSkinGl, EachCarKeepsItsOwnComposite) {
  CustomSkinScene s;
  ASSERT_TRUE(s.Ready()) << "no OpenGL device: " << EngineCore::LastErrorText();
  const PartSet first = SetOf("Marauder", "Classic", 0xFF1E90FFu);
  const PartSet second = SetOf("Javelin", "Lightning", 0xFF32CD32u);
  ASSERT_NE(LoadWithPartSet(0, first).GetRootInstance(), nullptr);
  ASSERT_NE(LoadWithPartSet(1, second).GetRootInstance(), nullptr);
  const std::string saved = s.folders.SaveSub();
  for (const char* name : {"_createACar_00.tga", "_createACar_01.tga", "_createACar.tga"}) {
    EXPECT_TRUE(std::filesystem::exists(saved + name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(s.folders.Profile() + "_tmpCreateACar.skn"));
  const std::string a = PaintShopFolders::ReadText(saved + "_createACar_00.tga");
  EXPECT_FALSE(a.empty());
  EXPECT_NE(a, PaintShopFolders::ReadText(saved + "_createACar_01.tga"));
  // The paint shop's own picture is the last car's.
  EXPECT_EQ(PaintShopFolders::ReadText(saved + "_createACar.tga"), PaintShopFolders::ReadText(saved + "_createACar_01.tga"));
}

// Under a save folder of a long absolute path written with '/' (as long as the engine's
// search paths take): each car's own body paint
// takes its own copy of the composite by the picture's name alone (the folder is a search
// path while it loads), and the other car's paint stays its own.
TEST(VehicleGraphicsCustomSkinGl, EachCarWearsItsOwnSkinUnderALongSaveFolder) {
  CustomSkinScene s;
  ASSERT_TRUE(s.Ready()) << "no OpenGL device: " << EngineCore::LastErrorText();
  // The picture's folder as long as a search path may be (127 characters), far past the 63 a
  // texture's name keeps.
  const std::string base = s.folders.tmp / "Save/";
  const size_t pad = 127 - base.size() - std::string("/__CreateACar").size();
  const std::string save = base + std::string(pad, 'l') + "/";
  std::filesystem::create_directories(save + "__CreateACar/");
  for (const auto& e : std::filesystem::directory_iterator(s.folders.SaveSub())) {
    std::filesystem::copy_file(e.path(), save + "__CreateACar/" + e.path().filename().string());
  }
  ASSERT_EQ((save + "__CreateACar").size(), 127u);
  GetConfig().SetSaveDir(save.c_str());
  const VehicleGraphics& first = LoadWithPartSet(0, SetOf("Marauder", "Classic", 0xFF1E90FFu));
  const VehicleGraphics& second = LoadWithPartSet(1, SetOf("Javelin", "Lightning", 0xFF32CD32u));
  ASSERT_TRUE(std::filesystem::exists(save + "__CreateACar/_createACar_01.tga"));
  const struct {
    const VehicleGraphics* car;
    const char* picture;
  } cars[] = {{&first, "_CREATEACAR_00.TGA"}, {&second, "_CREATEACAR_01.TGA"}};
  for (const auto& c : cars) {
    const std::vector<std::string> paint = BodyPaint(*c.car);
    ASSERT_FALSE(paint.empty()) << c.picture;
    for (const std::string& name : paint) EXPECT_EQ(name, c.picture);
  }
}

// The career car of each paint-shop model, as a career race gives it to the player: its
// skin's pictures for the rims, the driver's suit, arms and helmet are all in its folder, so
// the load traces no error.
TEST(VehicleGraphicsCustomSkinGl, ACareerCarFindsEveryPictureOfItsSkin) {
  CustomSkinScene s;
  ASSERT_TRUE(s.Ready()) << "no OpenGL device: " << EngineCore::LastErrorText();
  int careerCars = 0;
  for (int i = 0; i < GetVehicleList().GetCount(); ++i) {
    const VehicleDefinition* d = GetVehicleList().GetDefinition(i);
    if (std::string(d->fileName) != "CAREER.VEH" && std::string(d->fileName) != "career.veh") continue;
    const std::string model = d->filePath.find("JAVELIN") != std::string::npos ? "Javelin" : "Marauder";
    SCOPED_TRACE(d->filePath);
    ErrorCapture errors;
    ASSERT_NE(LoadWithPartSet(careerCars, SetOf(model.c_str(), "Classic", 0xFF1E90FFu), i).GetRootInstance(), nullptr);
    EXPECT_EQ(errors.Text(), "");
    ++careerCars;
  }
  EXPECT_EQ(careerCars, 2);
}

TEST(VehicleGraphicsCustomSkinGl, ACarInItsCustomSkin) {
  CustomSkinScene s;
  ASSERT_TRUE(s.Ready()) << "no OpenGL device: " << EngineCore::LastErrorText();
  const PartSet set = SetOf("Javelin", "Lightning", 0xFF1E90FFu);
  VehicleGraphics& car = LoadWithPartSet(0, set);
  ASSERT_NE(car.GetRootInstance(), nullptr);
  car.SetTransform(Vec3f(), Vec3f(), Mat3f());
  car.Update();
  GraphicsDevice& device = GraphicsDevice::Global();
  DrawScene(device, *s.demo.scene);
  golden::Frame f;
  ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
  golden::ExpectMatches(kGolden, "car_custom_skin", f);
}

}  // namespace
