// The demo cars' graphics templates (docs/vehicle-graphics-file.md): the engine's scene
// syntax with tokens, one root instance "SLOT<ID>" per car whose first mesh is the car's
// collision hull, the body and the four wheels of demo_car.h below it. Shared by the
// generator and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace demo_car_graphics {

// The stock car's template beside its archive (STOCKCAR.MAS), the pace car's beside its own
// copy of the archive, and the collision hull every car of the season shares (VEHDIR).
inline constexpr char kStockTemplate[] = "Vehicles/Stock/STOCKCAR.GEN";
inline constexpr char kPaceTemplate[] = "Vehicles/PaceCar/PACECAR.GEN";
inline constexpr char kPaceArchive[] = "Vehicles/PaceCar/PACECAR.MAS";
inline constexpr char kPaceLivery[] = "Vehicles/PaceCar/STOCK.PNG";
inline constexpr char kHullFile[] = "Season04/Vehicles/STOCKHULL.MTS";
inline constexpr char kHullMesh[] = "STOCKHULL.MTS";
inline constexpr char kHullMaterial[] = "STOCKHULL";

// The .veh's Graphics value of each car (its template, found with ".GEN" in the .veh's
// folder).
inline constexpr char kStockGraphicsKey[] = "STOCKCAR";
inline constexpr char kPaceGraphicsKey[] = "PACECAR";

// The instances below the root: the body, then the wheels left front, right front, left
// rear, right rear, each a tire and a spindle centred on its hub.
inline constexpr const char* kBodyInstance = "BODY";
inline constexpr const char* kWheelInstances[4] = {"LFTIRE", "RFTIRE", "LRTIRE", "RRTIRE"};
inline constexpr const char* kSpindleInstances[4] = {"LFSPINDLE", "RFSPINDLE", "LRSPINDLE", "RRSPINDLE"};
// The material on each spindle's brake disc that glows when the brakes are hot.
inline constexpr char kDiscGlowMaterial[] = "DISCGLOW";
inline constexpr char kCockpitInstance[] = "COCKPIT";
// The driver's paint materials (the body's and the rims' are in demo_car.h).
inline constexpr char kDriverMaterial[] = "PCCARDRIVER";
inline constexpr char kArmMaterial[] = "PC_DRIVER_ARM";
inline constexpr char kHelmetMaterial[] = "PCDRIVERHELM";
// The arms' steering animations (files in the car's archive, named by the animation inside):
// 2 s from full left lock to full right, the wheel straight at 1 s; each arm turns about
// the steering column with the steering wheel.
inline constexpr char kLeftArmAnimation[] = "L_ARM_STEER";
inline constexpr char kRightArmAnimation[] = "R_ARM_STEER";
inline constexpr char kLeftArmAnimationFile[] = "STOCKARML.ANM";
inline constexpr char kRightArmAnimationFile[] = "STOCKARMR.ANM";
inline constexpr float kArmAnimationRate = 10.0f;  // keys per second
inline constexpr int kArmAnimationKeys = 21;
// A full steering input turns the steering wheel (and the arms with it) this far, rad.
inline constexpr double kSteeringWheelTurn = 2.0943952;
// The pictures beside each paint scheme "<name>.dds" for the other paint materials, by
// the suffix each material's picture adds to the scheme's name.
inline constexpr const char* kSchemePictureSuffixes[4] = {"rim", "driver", "_driver_arm", "_driverHelm"};
// The pictures a custom (paint-shop) skin takes for the same materials, from the folder of
// the car's first scheme: a career car's folder holds them.
inline constexpr const char* kCustomSkinPictures[4] = {"rims.bmp", "driver.bmp", "_driver_arm.bmp", "driverhelm.bmp"};
// The cockpit's mirror: its last mesh, whose material's texture is made a render texture
// (stage flag 0x2) for the camera manager to draw the rear view into.
inline constexpr char kMirrorMaterial[] = "MIRROR";
inline constexpr char kMirrorTexture[] = "MIRROR.BMP";

// When a part's lines are kept.
enum class Keep {
  kAlways,
  kSession,     // not in the car viewer (<NOTSPIN>)
  kPlayerCar,   // the player's cars only (<DASHHIGH>)
};

// One part of the car below the root: its instance, its mesh in the car's archive and
// when it is kept. Parts in body coordinates unless their mesh stores a placement.
struct Part {
  const char* instance;
  const char* mesh;
  Keep keep;
  float lodIn;  // -1: the mesh's own
  const char* lastMesh = nullptr;  // a second mesh after the first
  const char* animation = nullptr;  // an animation file bound to the part's meshes
};

// The parts below the root after the body and wheels, in template order.
const std::vector<Part>& Parts();

// A flip-book material of the car: its pictures "<texture base>00.BMP" and on, one per
// frame, shown in order.
struct FlipBook {
  const char* material;
  const char* texture;  // the stage's texture name, ".BMP"
  int frames;
};
// The tires' tread (three blur frames), the brake and rain lights (off, on) and the
// exhaust's backfire (frame 0 none, then 32 frames of flare).
const std::vector<FlipBook>& FlipBooks();

// Every file the car's archive holds besides the body and the whole wheels: tires,
// spindles, the parts' meshes and the flip books' pictures, as (name, file bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> PartFiles();

// The template text of a car whose archive (in its .veh's folder) is `archive`.
std::string TemplateText(const char* archive);

// The collision hull: a closed box around the body (body coordinates).
std::vector<uint8_t> HullMesh();

}  // namespace demo_car_graphics
