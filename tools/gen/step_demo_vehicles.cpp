// The demo field's car entries: ten race-car definitions beside the stock car's archive,
// one per driver of the season, the pace car's definition, and a paint scheme for each car
// (the livery in the car's colour, in a folder named like it, with its description).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_championship_screens.h"
#include "tools/lib/demo_car.h"
#include "tools/lib/demo_car_graphics.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/demo_readouts.h"
#include "tools/lib/demo_head.h"
#include "tools/lib/demo_paint_shop.h"
#include "tools/lib/demo_textures.h"
#include "tools/lib/demo_vehicle_sounds.h"
#include "tools/lib/image_writer.h"

namespace {

std::string Vec3(const float (&v)[3]) {
  char text[96];
  std::snprintf(text, sizeof(text), "(%.3f, %.3f, %.3f)", v[0], v[1], v[2]);
  return text;
}

std::string ColorLine(uint32_t rgb) {
  return "Color=(" + std::to_string((rgb >> 16) & 255) + ", " + std::to_string((rgb >> 8) & 255) + ", " +
         std::to_string(rgb & 255) + ")\n";
}

std::string CockpitLines() {
  using namespace demo_drivers;
  return "Eyepoint=" + Vec3(kEyepoint) + "\nMirrorPos=" + Vec3(kMirrorPos) + "\nMirrorNorm=" + Vec3(kMirrorNorm) +
         "\n";
}

// The stock car's physics file without its extension (the reader adds ".HDV"). Companion
// keys are written only for files the installation has.
std::string PhysicsName() {
  const std::string file = demo_car_physics::kHdvFile;
  return file.substr(0, file.rfind('.'));
}

// A paint material's plain picture: the rims in a light tint of the car's colour, the
// driver's suit, arms and helmet in the colour itself.
uint32_t SchemePictureColour(uint32_t rgb, bool rim) {
  return 0xFF000000u | (rim ? (((rgb >> 1) & 0x7F7F7F) + 0x808080) : rgb);
}

// The pictures a paint-shop skin gives the same materials, which it takes from the folder of
// the car's scheme (the rims first, then the driver's suit, arms and helmet): 24-bit BMP.
bool WriteCustomSkinPictures(GenContext& ctx, const std::string& folder, uint32_t rgb) {
  for (const char* file : demo_car_graphics::kCustomSkinPictures) {
    const bool rim = std::string(file) == demo_car_graphics::kCustomSkinPictures[0];
    const std::vector<uint8_t> bmp = WriteBmp(ArgbPicture(8, 8, SchemePictureColour(rgb, rim)), 24);
    if (bmp.empty() || !GenWriteFile(ctx.Path(folder + "/" + file), std::string(bmp.begin(), bmp.end()))) return false;
  }
  return true;
}

// A small scheme: the livery in the car's colour, 32 x 32.
bool WriteScheme(GenContext& ctx, const std::string& folder, const std::string& name, uint32_t rgb,
                 const std::string& description) {
  ArgbPicture picture = PaintLivery(0xFF000000u | rgb);
  for (int i = 0; i < 3; ++i) picture = HalvePicture(picture);
  const std::vector<uint8_t> dds = WriteDds({picture}, gpu::Format::kX8R8G8B8);
  const std::string base = ctx.Path(folder + name + "/" + name);
  if (!GenMakeDirs(ctx.Path(folder + name)) || !GenWriteFile(base + ".dds", std::string(dds.begin(), dds.end())) ||
      !GenWriteFile(base + ".txt", "description=\"" + description + "\"\n")) {
    return false;
  }
  // The other paint materials' pictures beside the scheme: the rims in a light tint of
  // the car's colour, the driver's suit, arms and helmet in its colour.
  for (const char* suffix : demo_car_graphics::kSchemePictureSuffixes) {
    const std::vector<uint8_t> plain =
        WriteDds({ArgbPicture(8, 8, SchemePictureColour(rgb, std::string(suffix) == "rim"))}, gpu::Format::kX8R8G8B8);
    if (!GenWriteFile(base + suffix + ".dds", std::string(plain.begin(), plain.end()))) return false;
  }
  return WriteCustomSkinPictures(ctx, folder + name, rgb);
}

// The stock car's template reads its archive and livery from the definition's own folder:
// a copy of each beside a career car's definition.
bool CopyCarFiles(GenContext& ctx, const std::string& folder) {
  for (const std::string& file : {std::string(demo_car::kArchive), std::string("Vehicles/Stock/") + demo_car::kLiveryTexture}) {
    std::ifstream in(ctx.Path(file), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || !GenWriteFile(ctx.Path(folder + file.substr(file.rfind('/'))), bytes)) return false;
  }
  return true;
}

// The career cars' plain scheme, before the paint shop paints them.

bool WriteDemoVehicles(GenContext& ctx) {
  using namespace demo_drivers;
  for (int i = 0; i < kDriverCount; ++i) {
    const Driver& d = kDrivers[i];
    char name[16];
    std::snprintf(name, sizeof(name), "Car%02d", d.number);
    std::string veh = std::string("// Demo race car ") + name + ".\n";
    veh += "Number=\"" + std::to_string(d.number) + "\"\n";
    veh += "Driver=\"" + std::string(d.first) + ", " + d.last + "\"\n";
    veh += "Team=\"" + std::string(d.team) + "\"\n";
    veh += demo_readouts::TeamKeys(d.team);
    veh += demo_championship::ManufacturerLine(d.team);
    // Every second car has no description, so the "#number team" form shows.
    if (i % 2 == 0) veh += "Description=\"" + Description(i) + "\"\n";
    std::string classes = kRaceCarClasses;
    if (kExtraClasses[i] != nullptr) classes += std::string(" ") + kExtraClasses[i];
    veh += "Classes=\"" + classes + "\"\n";
    veh += "HDVehicle=\"" + PhysicsName() + "\"\n";
    veh += "Graphics=\"" + std::string(demo_car_graphics::kStockGraphicsKey) + "\"\n";
    veh += "Sounds=\"" + std::string(demo_vehicle_sounds::kCarSoundsKey) + "\"\n";
    veh += ColorLine(d.color);
    veh += CockpitLines();
    veh += "HeadPhysics=\"" + std::string(demo_head::kKeyValue) + "\"\n";
    if (!GenWriteFile(ctx.Path(std::string("Vehicles/Stock/") + name + ".veh"), veh)) return false;
    if (!WriteScheme(ctx, "Vehicles/Stock/", name, d.color, std::string("Stock car ") + std::to_string(d.number))) {
      return false;
    }
  }
  // The paint shop's models as career cars: the stock car under the model's name (its files
  // found below the vehicles folder, as the pace car's physics), in a folder of its own, which the field selection never gives a computer driver. Their
  // number (the list sorts by it) puts them after the race cars; the paint shop's
  // lettering gives the number the car shows.
  for (const char* model : demo_paint_shop::kModels) {
    std::string veh = std::string("// The career car of the paint shop's ") + model + ".\n";
    veh += "Number=\"" + std::to_string(kCareerCarNumber) + "\"\n";
    veh += "Description=\"" + std::string(model) + " career car\"\n";
    veh += "Team=\"Player\"\n";
    veh += "Classes=\"" + std::string(model) + " NotAI\"\n";
    veh += "HDVehicle=\"Stock\\" + PhysicsName() + "\"\n";
    veh += "Graphics=\"Stock\\" + std::string(demo_car_graphics::kStockGraphicsKey) + "\"\n";
    veh += "Sounds=\"Stock\\" + std::string(demo_vehicle_sounds::kCarSoundsKey) + "\"\n";
    veh += CockpitLines();
    veh += "HeadPhysics=\"Stock\\" + std::string(demo_head::kKeyValue) + "\"\n";
    const std::string folder = std::string("Vehicles/Team/") + model;
    if (!GenMakeDirs(ctx.Path(folder)) || !CopyCarFiles(ctx, folder) || !GenWriteFile(ctx.Path(folder + "/career.veh"), veh) ||
        !WriteScheme(ctx, "Vehicles/Team/", model, kCareerCarColor, std::string(model) + " career car")) {
      return false;
    }
  }
  std::string pace = "// The demo field's pace car: never a race car, never driven by the AI.\n";
  pace += "Description=\"" + std::string(kPaceCarDescription) + "\"\n";
  pace += "Driver=\"Pace, Car\"\n";
  pace += "Team=\"Race Control\"\n";
  pace += "Classes=\"PACE NotAI\"\n";
  // The pace car's physics file lies in the stock cars' folder, found below VEHICLESDIR.
  pace += "HDVehicle=\"Stock\\" + PhysicsName() + "\"\n";
  pace += "Graphics=\"" + std::string(demo_car_graphics::kPaceGraphicsKey) + "\"\n";
  pace += ColorLine(kPaceCarColor);
  pace += CockpitLines();
  return GenMakeDirs(ctx.Path("Vehicles/PaceCar")) && GenWriteFile(ctx.Path(kPaceCarFile), pace) &&
         WriteScheme(ctx, "Vehicles/", "PaceCar", kPaceCarColor, "Pace car");
}

}  // namespace

VORTREK_GEN_STEP("demo_vehicles", 55, WriteDemoVehicles);
