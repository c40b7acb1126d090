// An INSTANCE block of a scene file as the reader hands it on: its name, placement and
// the effects of its keys in file order, with its nested blocks where they stood. The
// scene's instance builder turns it into instances and meshes; keeping reading and
// building apart lets a discarded block (VISGROUPS) cost nothing and lets the reader be
// tested and fuzzed without mesh files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

struct SceneInstanceBlock;

// Instance and mesh flag bits the scene file sets.
namespace scene_instance_bits {
inline constexpr uint32_t kNotUpdated = 0x4;          // RENDER=FALSE
inline constexpr uint32_t kNested = 0x8;              // a nested instance starts with it
inline constexpr uint32_t kMoving = 0x10;             // MOVEABLE
inline constexpr uint32_t kStamp = 0x100;             // STAMP (with kMoving)
inline constexpr uint32_t kUnchanging = 0x200;        // CHANGE=FALSE
inline constexpr uint32_t kBillboardUpright = 0x2000; // BILLBOARD (with kMoving)
}  // namespace scene_instance_bits

namespace scene_mesh_bits {
inline constexpr uint32_t kCollisionTarget = 0x40;     // COLLTARGET
inline constexpr uint32_t kSphereTarget = 0x80;        // SPHERETARGET
inline constexpr uint32_t kHatTarget = 0x100;          // HATTARGET
inline constexpr uint32_t kNoDepthBuffer = 0x2000;     // ZBUFFER=FALSE
inline constexpr uint32_t kShadowReceiver = 0x4000;    // SHADOWRECEIVER
inline constexpr uint32_t kReflector = 0x20000;        // REFLECTOR
inline constexpr uint32_t kMorphTarget = 0x200000;     // MORPHTARGET
inline constexpr uint32_t kShadowObject = 0x2000000;   // SHADOWOBJECT
}  // namespace scene_mesh_bits

// One effect of a key, applied in order. "The last mesh" is the one the latest MESHFILE
// step loaded; steps that act on it do nothing before the first MESHFILE.
struct SceneInstanceStep {
  enum Kind : uint8_t {
    kMeshFile,       // text: file; loads it and makes it the last mesh; a failure fails the file
    kAnimFile,       // text: file; flag: AUTOSTART; registered with every mesh loaded so far
                     // (the instance when none); a failure fails the file
    kLodRange,       // values[0], values[1]: in and out for the last mesh (-1 keeps one)
    kZBias,          // number: the last mesh's depth bias
    kMeshFlags,      // set, clear: mesh flags of the last mesh
    kShadowCaster,   // the instance's shadow object from the last mesh, once per instance
    kShadowReceiver, // set, clear as kMeshFlags; flag: TRUE (counted once per instance)
    kReflector,      // set, clear as kMeshFlags; flag: TRUE (each one counted)
    kInstanceFlags,  // set, clear: instance flags
    kSpecial1,       // number
    kSpecial2,       // number
    kActor,          // text: actor name
    kHatActor,       // text: actor name (height-above-track actor)
    kResponse,       // text: response name, text2: actor name
    kChild,          // child: a nested block, attached below this instance
  };

  Kind kind = kMeshFile;
  bool flag = false;
  uint32_t set = 0;
  uint32_t clear = 0;
  int number = 0;
  float values[2] = {0.0f, 0.0f};
  std::string text;
  std::string text2;
  std::unique_ptr<SceneInstanceBlock> child;
};

struct SceneInstanceBlock {
  static constexpr size_t kNameCapacity = 31;

  std::string name;           // upper-cased, cut to kNameCapacity
  bool nested = false;        // a child block (starts with instance flag 8)
  uint32_t visibilityGroups = 0;
  bool placementGiven = false;  // POS or ORIENT was given
  Vec3f position;
  Vec3f orientation;
  bool planesGiven = false;   // PLANES was given: copied into every mesh
  int planes = 0;
  std::vector<SceneInstanceStep> steps;
};

class Scene;

// Builds the instances of one top-level block (with its nested blocks) into a scene.
class SceneInstanceBuilder {
 public:
  virtual ~SceneInstanceBuilder() = default;
  // 0, or -1 after reporting to the engine's error sink; -1 fails the scene file.
  virtual int Build(Scene& scene, const SceneInstanceBlock& block) = 0;
};
