// The demo cars' graphics templates through the preprocessor: for every slot and detail
// level each loads as a scene on the recording device, with its root "SLOT%03d", the hull
// as the root's first mesh, and exactly one mesh of the body and of each wheel.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_format.h"
#include "engine/gfx/material/texture_stage.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mts_format.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/device/graphics_device.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/image/image.h"
#include "engine/util/ascii.h"
#include "presentation/graphics_utils.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/os/os_path.h"
#include "presentation/graphics_file.h"
#include "presentation/tests/error_capture.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "shell/config.h"
#include "tools/lib/demo_car.h"
#include "tools/lib/demo_car_graphics.h"
#include "vehicles/vehicle_list.h"

namespace {

using namespace demo_car_graphics;

// The engine on the recording device.
using RecordingEngine = VehicleGraphicsRecordingEngine;

// The installation as the current folder, the vehicle list read from it.
struct DemoFolder {
  std::string previous = os::CurrentDirectory();
  DemoFolder() {
    os::ChangeDirectory(VORTREK_DEMO_DIR);
    GetConfig().SetSeasonDir("Season04\\");
    GetConfig().SetVehiclesDir("Vehicles\\");
    GetVehicleList().LoadAll();
  }
  ~DemoFolder() {
    GetVehicleList().LoadFrom("Nothing");
    os::ChangeDirectory(previous.c_str());
  }
};

Instance* Child(Instance* root, const char* name) {
  for (Instance* c = root->FirstChild(); c != nullptr; c = c->NextSibling()) {
    char buffer[64];
    c->GetName(buffer, sizeof(buffer));
    if (AsciiEqualNoCase(buffer, name)) return c;
  }
  return nullptr;
}

// The meshes of the root's child of that name, -1 when there is none.
int ChildMeshes(Instance* root, const char* name) {
  Instance* c = Child(root, name);
  return c != nullptr ? c->GetMeshCount() : -1;
}

// A per-instance material (each car's own paint) carries its copy's tag after the name.
bool HasMaterial(const Mesh& mesh, const char* name) {
  for (const MeshSection& s : mesh.sections) {
    if (s.material != nullptr && IsMaterialNamed(*s.material, name)) return true;
  }
  return false;
}

TEST(GraphicsFileDemo, EveryCarSlotAndLevelLoadsAsAScene) {
  RecordingEngine engine;
  ASSERT_TRUE(engine.ok);
  DemoFolder demo;
  TempFolder scratch;
  const std::string out = scratch / "vehgen.scn";
  // The ten race cars share one template and folder: each template is tried with the
  // first car of each folder that names it (the template reads the archive from the
  // definition's folder).
  std::set<std::string> templates;
  for (int i = 0; i < GetVehicleList().GetCount(); ++i) {
    const VehicleDefinition* d = GetVehicleList().GetDefinition(i);
    ASSERT_FALSE(d->graphicsFile.empty()) << d->filePath;
    const std::string folder = d->filePath.substr(0, d->filePath.find_last_of("\\/"));
    if (!templates.insert(d->graphicsFile + "|" + folder).second) continue;
    for (int slot = 0; slot <= 10; ++slot) {
      for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE(d->graphicsFile + " slot " + std::to_string(slot) + " level " + std::to_string(level));
        GraphicsFileInputs in;
        in.templatePath = d->graphicsFile;
        in.vehiclePath = d->filePath;
        in.slotId = slot;
        in.detailLevel = level;
        in.inCar = level == 0 ? 0 : slot % 2;
        ErrorCapture errors;
        ASSERT_TRUE(PreprocessGraphicsFile(out.c_str(), in, nullptr));
        EngineCore::ResetError();
        Scene* scene = nullptr;
        ASSERT_EQ(EngineCore::LoadScene(&scene, out.c_str(), 0), 0) << EngineCore::LastErrorText();
        char root[16];
        std::snprintf(root, sizeof(root), "SLOT%03d", slot);
        Instance* car = scene->FindInstance(root);
        ASSERT_NE(car, nullptr);
        ASSERT_GE(car->GetMeshCount(), 1);
        EXPECT_NE(car->GetMesh(0)->flags & mesh_flags::kCollisionTarget, 0u);
        EXPECT_EQ(car->GetMesh(0)->lodOut, 0.0f);  // the hull is never drawn
        EXPECT_EQ(ChildMeshes(car, kBodyInstance), 1);
        for (const char* wheel : kWheelInstances) EXPECT_EQ(ChildMeshes(car, wheel), 1) << wheel;
        for (const char* spindle : kSpindleInstances) {
          ASSERT_EQ(ChildMeshes(car, spindle), 1) << spindle;
          EXPECT_TRUE(HasMaterial(*Child(car, spindle)->GetMesh(0), kDiscGlowMaterial)) << spindle;
        }
        for (const Part& part : Parts()) {
          const bool kept = part.keep == Keep::kAlways || (part.keep == Keep::kSession && level > 0) ||
                            (part.keep == Keep::kPlayerCar && in.inCar == 1);
          EXPECT_EQ(ChildMeshes(car, part.instance), kept ? (part.lastMesh != nullptr ? 2 : 1) : -1) << part.instance;
          if (kept && part.lodIn >= 0.0f) {
            EXPECT_EQ(Child(car, part.instance)->GetMesh(0)->lodIn, part.lodIn);
          }
        }
        // The paint materials a scheme's pictures go to.
        const struct {
          const char* instance;
          const char* material;
        } paints[] = {{kBodyInstance, demo_car::kBodyMaterial}, {kSpindleInstances[0], demo_car::kRimMaterial},
                      {"HELMET", kHelmetMaterial},            {"HELMET", kDriverMaterial},
                      {"LEFT_ARM", kArmMaterial},             {"RIGHT_ARM", kArmMaterial}};
        for (const auto& paint : paints) {
          EXPECT_TRUE(HasMaterial(*Child(car, paint.instance)->GetMesh(0), paint.material)) << paint.material;
        }
        // The player's cockpit ends with the mirror, whose texture is a render texture.
        if (Instance* cockpit = Child(car, kCockpitInstance)) {
          Mesh* mirror = cockpit->GetMesh(cockpit->GetMeshCount() - 1);
          ASSERT_TRUE(HasMaterial(*mirror, kMirrorMaterial));
          const TextureStage& stage = mirror->sections[0].material->Stages()[0];
          EXPECT_NE(stage.flags & stage_flags::kRenderTarget, 0u);
        }
        // Each flip book's material has its frames.
        for (const FlipBook& book : FlipBooks()) {
          const bool tread = std::string(book.material) == "TREAD";
          Instance* holder = Child(car, tread ? kWheelInstances[0] : book.material);
          if (holder == nullptr) {
            EXPECT_EQ(level, 0) << book.material;  // the lights are not in the viewer
            continue;
          }
          bool found = false;
          for (const MeshSection& section : holder->GetMesh(0)->sections) {
            if (section.material == nullptr || section.material->Name() != book.material) continue;
            found = true;
            EXPECT_EQ(section.material->Stages()[0].frameCount, book.frames) << book.material;
          }
          EXPECT_TRUE(found) << book.material;
        }
        // The player's car keeps its body in sight; the others' fades at a distance.
        Mesh* body = Child(car, kBodyInstance)->GetMesh(0);
        if (level > 0) {
          EXPECT_EQ(body->lodOut, in.inCar ? 5000.0f : 600.0f);
        }
        EXPECT_EQ(errors.Text(), "");
        EXPECT_EQ(EngineCore::UnloadScene(scene), 0);
      }
    }
  }
  EXPECT_EQ(templates.size(), 4u);  // the race cars, the pace car, two career cars
}

// Whether the installation's file at `path` (a data path) decodes as a picture.
bool DecodesAsPicture(const std::string& path) {
  std::ifstream in(os::ResolvePath(path.c_str()), std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gpu::PixelImage picture;
  return gpu::DecodeImage(file.data(), file.size(), 0, &picture) == gpu::kOk;
}

// Beside every car's paint scheme lie the pictures of its other paint materials, and none
// of them counts as a scheme of its own. The folder of each car's first scheme also holds
// the pictures a paint-shop skin gives those materials.
TEST(GraphicsFileDemo, SchemesHaveThePicturesOfEveryPaintMaterial) {
  DemoFolder demo;
  std::set<std::string> schemes;
  for (int i = 0; i < GetVehicleList().GetCount(); ++i) {
    const VehicleDefinition* d = GetVehicleList().GetDefinition(i);
    for (int n = 0; n < d->paintSchemeCount; ++n) {
      char scheme[512];
      ASSERT_TRUE(d->GetPaintSchemePath(n, scheme, sizeof(scheme)));
      if (!schemes.insert(scheme).second) continue;
      const std::string base = std::string(scheme).substr(0, std::string(scheme).rfind('.'));
      for (const char* suffix : kSchemePictureSuffixes) {
        EXPECT_TRUE(DecodesAsPicture(base + suffix + ".dds")) << base << suffix;
      }
    }
    char first[512];
    ASSERT_TRUE(d->GetPaintSchemePath(0, first, sizeof(first))) << d->filePath;
    const std::string folder(first, std::string(first).find_last_of("\\/") + 1);
    for (const char* picture : kCustomSkinPictures) EXPECT_TRUE(DecodesAsPicture(folder + picture)) << folder << picture;
  }
  EXPECT_EQ(schemes.size(), 13u);  // ten race cars, the pace car and two career cars
}

}  // namespace
