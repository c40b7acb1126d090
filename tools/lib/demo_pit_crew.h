// The demo pit crew: the crew scripts of the 14 crew sets and their mirrored "_H" twins, the
// crew's meshes (three figures of boxes, the lollipop board, the eight wheels and the
// locator mesh) for "PITS.MAS", the named stop animations for "PITANIMS.MAS", the cars'
// crew uniforms and rims in "PitCrewMaps" beside their paint schemes, and the pit sound.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/image_writer.h"

namespace demo_pit_crew {
inline constexpr char kFolder[] = "PITS/";
inline constexpr char kMeshArchive[] = "PITS/PITS.MAS";
inline constexpr char kAnimationArchive[] = "PITS/PITANIMS.MAS";
inline constexpr char kSound[] = "PitCrew.wav";  // in the data folder's "Pits\"
inline constexpr char kMapsFolder[] = "PitCrewMaps";
inline constexpr char kNode[] = "BODY";  // every crew mesh's one node
inline constexpr float kFrameRate = 10.0f;
// The figures' materials and the car's picture suffixes.
inline constexpr const char* kUniformMaterials[5] = {"pc_pcrew_arm", "pc_pcrew_pants", "pc_pcrew_torsoback",
                                                     "pc_pcrew_torsofront", "pc_pcrew_helmet"};
inline constexpr const char* kUniformSuffixes[5] = {"_pcrew_arm.bmp", "_pcrew_pants.bmp", "_pcrew_torsoback.bmp",
                                                    "_pcrew_torsofront.bmp", "_pcrew_helmet.bmp"};
inline constexpr char kRimMaterial[] = "pcrims";
// The animations the scripts may name (each "<name>.ANM", registered under its name).
inline constexpr const char* kAnimations[] = {
    "FRONT_JACK_UP",       "FRONT_JACK_DOWN",   "REAR_JACK_UP",      "REAR_JACK_DOWN",    "LOLLIPOP_DOWN",
    "LOLLIPOP_UP",         "FUEL_IN",           "FUEL_OUT",          "FRONT_LEFT_WHEEL",  "FRONT_RIGHT_WHEEL",
    "REAR_LEFT_WHEEL",     "REAR_RIGHT_WHEEL",  "REAR_RIGHT_WHEEL2", "10SEC_LOLLIPOP_DOWN", "10SEC_LOLLIPOP_UP",
    "10SEC_FMAN_FLEFT",    "10SEC_NMAN",        "10SEC_RMAN",        "10SEC_RMAN2",       "10SEC_SMAN",
    "10SEC_SMAN2",         "10SEC_SMAN3",       "10SEC_SMAN4",       "10SEC_STARTERREAR"};
}  // namespace demo_pit_crew

// A crew script's actor as the generator writes it.
struct DemoCrewActor {
  std::string name;
  int detail = 0;
  bool lollipopMan = false, lollipop = false;
  std::string mesh;
  std::string parent;
  double position[3] = {0, 0, 0};
  double rotateDegrees = 0.0;
  std::string animation;  // the MOVE's file and name
  double delay = 0.0;
};

// The folder of set n ("GAS_0C" ... with "_H" for the mirror) and its script's actors
// (the lateral positions negated in the mirror) and text ("Time" = the set's target).
std::string DemoCrewSetFolder(int set, bool mirrored);
std::vector<DemoCrewActor> DemoCrewActors(int set, bool mirrored);
double DemoCrewTime(int set, bool mirrored);
std::string DemoCrewScript(int set, bool mirrored);
// The archives' entries.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoCrewMeshes();
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoCrewAnimations();
// One car's crew pictures in its colour: the five uniform files then "rims.bmp".
std::vector<std::pair<std::string, ArgbPicture>> DemoCrewMaps(const std::string& scheme, uint32_t colour);
