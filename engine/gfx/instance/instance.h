// A placed object of a scene: a named node of the scene graph that owns its meshes, with
// a position and three angles, a parent, children and siblings, draw and update switches,
// visibility groups, an optional shadow object and two free values. Matrices are row-vector
// transforms: world = local x parent world (docs/conventions-3d.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/actor/actor_registry.h"
#include "engine/gfx/animation/animation.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/shadow/shadow.h"
#include "engine/math/math_types.h"
#include "engine/math/transform.h"

class Instance;
class Material;
class MaterialLibrary;
class MathOps;
class Mesh;
struct MeshCullView;
class View;
struct InstanceProbeTable;
struct ProbeHitRecord;

namespace instance_flags {
inline constexpr uint32_t kLocalMatrixGiven = 0x1;  // angles not applied; world = local
inline constexpr uint32_t kNotDrawn = 0x2;
inline constexpr uint32_t kNotUpdated = 0x4;
inline constexpr uint32_t kTopLevel = 0x8;          // in the scene's top-level list
inline constexpr uint32_t kMoving = 0x10;           // placement from the mesh; bounds per frame
inline constexpr uint32_t kAnimationPending = 0x20;
inline constexpr uint32_t kTransformCurrent = 0x40;
inline constexpr uint32_t kBillboard = 0x100;       // faces the camera in all three angles
inline constexpr uint32_t kSpecial1 = 0x800;
inline constexpr uint32_t kSpecial2 = 0x1000;
inline constexpr uint32_t kBillboardUpright = 0x2000;  // turns about the vertical axis only
inline constexpr uint32_t kScaled = 0x4000;
inline constexpr uint32_t kMeshPending = 0x8000;
// Not drawn through a view while its scene draws a mirror (scene_flags::kDrawingMirror).
inline constexpr uint32_t kHiddenFromMirrors = 0x10000;
inline constexpr uint32_t kHidden = kNotDrawn | kNotUpdated;
}  // namespace instance_flags

// Section flag bits instances change.
namespace section_marks {
inline constexpr uint32_t kIdentificationColour = 0x20;
inline constexpr uint32_t kChanged = 0x400;
inline constexpr uint32_t kVerticesChanged = 0x800;
}  // namespace section_marks

// What a scene keeps for its instances. The scene holds one and hands its address to every
// instance it makes.
struct InstanceSceneLists {
  Instance* firstTopLevel = nullptr;
  // Instances with animated textures, each once (CollectAnimated).
  std::vector<Instance*> animated;
  // Counter of the section identification colours.
  uint32_t sectionColourCounter = 0;
  // The scene's material library, into which meshes merge their materials.
  MaterialLibrary* library = nullptr;
  // The top-level shadow objects, and what they need of the scene to set themselves up
  // (null: shadows are made but set up later by the scene).
  ShadowList shadows;
  ShadowScene* shadowScene = nullptr;

  // Appends at the end of the top-level list and sets flag 8.
  void AddTopLevel(Instance* instance);
  // Unlinks from the top-level list (the head moves on) and clears flag 8.
  void RemoveTopLevel(Instance* instance);
};

class Instance {
 public:
  static constexpr size_t kNameCapacity = 31;
  static constexpr uint32_t kNewWord = 6;

  Instance();
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Frees the meshes and run-time data; links are left to the caller.
  void Destroy();

  // ---------------------------------------------------------------- identity
  // Upper-cased, cut to 31 characters.
  void SetName(const char* name);
  const std::string& Name() const { return name_; }
  // Copies the name into `buffer` of `size` bytes (cut to size - 1).
  void GetName(char* buffer, size_t size) const;
  void SetScene(InstanceSceneLists* scene) { scene_ = scene; }
  InstanceSceneLists* Scene() const { return scene_; }

  // ---------------------------------------------------------------- placement
  void SetPosition(float x, float y, float z);
  void Translate(float dx, float dy, float dz);
  void GetPosition(float* x, float* y, float* z) const;
  // Each angle reduced with fmod by 2 pi (the sign kept).
  void SetOrientation(float a, float b, float c);
  void SetPlacement(float x, float y, float z, float a, float b, float c);
  void GetPlacement(float* x, float* y, float* z, float* a, float* b, float* c) const;
  const Vec3f& Position() const { return position_; }
  const Vec3f& Orientation() const { return angles_; }
  void SetScale(float x, float y, float z);
  // The placement of the animation transform, applied at the next update (flag 32).
  void SetAnimationPlacement(const Vec3f& position, const Vec3f& angles);
  const Transform& AnimationTransform() const { return animation_; }

  // ---------------------------------------------------------------- matrices
  // Rebuilds the matrices when the transform is not current (a billboard always): with
  // `camera` a billboard turns to face it. Clears the world-data marks of `mesh` (every
  // mesh when null). 1 when rebuilt, 0 when it was current.
  int UpdateTransform(const View* camera, Mesh* mesh);
  // The local matrix, supplied by the caller when flag 1 is set.
  void SetLocalMatrix(const Mat4f& m);
  const Mat4f& LocalMatrix() const { return local_; }
  const Mat4f& WorldMatrix() const { return world_; }
  // The inverse of the world matrix (world to instance coordinates). Few readers want it, so
  // it is worked out at the first read after the world matrix was built, with the math
  // operations current at that build.
  const Mat4f& DerivedMatrix() const;
  const Mat4f& DrawMatrix() const { return draw_; }
  // Whether this instance's world matrix is exactly `world` (bit for bit) and no instance of
  // its tree waits for a rebuild: placing it at `world` again would rebuild every matrix of
  // the tree as it stands.
  bool TreeCurrentAt(const Mat4f& world) const;
  // Builds this instance's own matrices from the local matrix `local` (flag 1 for this build
  // only), as UpdateTransform would, but not its children's: for a reader of this instance's
  // matrices alone, such as its probes. The instance is left waiting for a rebuild, so the
  // next update builds it and its whole tree again from its own placement. Nothing is built
  // when the matrices already stand at `local` (the world matrix of an instance without a
  // parent, compared bit for bit).
  void PlaceAlone(const Mat4f& local);

  // ---------------------------------------------------------------- flags and visibility
  uint32_t Flags() const { return flags_; }
  // Sets (clears) the instance bits here and the mesh bits in every mesh, then in all the
  // children; with `recursive` the next siblings too.
  void SetFlags(uint32_t instanceBits, uint32_t meshBits, bool recursive);
  void ClearFlags(uint32_t instanceBits, uint32_t meshBits, bool recursive);
  // draw 1 clears bit 2, 0 sets bits 2 and 4; then update 1 clears bit 4, 0 sets it;
  // other values leave a bit alone. With `recursive` the children (and with `siblings`
  // the next siblings) get the same first.
  void SetVisible(int draw, int update, int recursive, int siblings);
  // Sets, then clears, bits of this instance's own flag word (no mesh, no child).
  void ChangeOwnFlags(uint32_t set, uint32_t clear) { flags_ = (flags_ | set) & ~clear; }
  void GetVisible(int* drawn, int* updated) const;
  void Show() { flags_ &= ~instance_flags::kHidden; }
  void Hide() { flags_ |= instance_flags::kHidden; }
  void SetVisibilityGroups(uint32_t groups) { groups_ = groups; }
  uint32_t VisibilityGroups() const { return groups_; }
  // 1 when the groups are 0 or all of them are in both the holder's mask (the drawing
  // view's or the scene's group word) and the engine's visibility-group mask.
  int IsGroupVisible(uint32_t holderMask, uint32_t engineMask) const {
    if (groups_ == 0) return 1;
    return (groups_ & holderMask & engineMask) == groups_ ? 1 : 0;
  }
  // The scene walk's order from this instance: visits it, then walks its first child the
  // same way, then (for an instance with a parent) its next sibling. An instance whose groups
  // are not visible (IsGroupVisible) ends the walk of its own siblings: neither it nor the
  // siblings after it are visited. Top-level instances are walked one by one by the caller.
  // The visitor is a template parameter: the walk runs for every instance of every view each
  // frame, and a call through a type-erased function per instance costs more than most visits.
  template <typename Visit>
  void WalkVisible(uint32_t holderMask, uint32_t engineMask, Visit&& visit) {
    for (Instance* i = this; i != nullptr; i = i->parent_ != nullptr ? i->next_ : nullptr) {
      if (i->IsGroupVisible(holderMask, engineMask) == 0) return;
      i->PrefetchWalkNeighbours();
      visit(*i);
      if (i->firstChild_ != nullptr) i->firstChild_->WalkVisible(holderMask, engineMask, visit);
    }
  }
  // Asks the memory for what a walk reads of the next sibling and the first child, which
  // lie elsewhere on the heap: they arrive while this instance is visited.
  void PrefetchWalkNeighbours() const {
    if (next_ != nullptr) next_->PrefetchWalkFields();
    if (firstChild_ != nullptr) firstChild_->PrefetchWalkFields();
  }
  // The fields a walk reads first (visibility groups, flags, links, meshes) share a line.
  void PrefetchWalkFields() const { __builtin_prefetch(&flags_); }
  // Value 0x800 stores SPECIAL1, 0x1000 SPECIAL2 (and sets the flag); other selectors
  // change nothing. Get leaves `out` untouched when the value was never set.
  void SetSpecial(uint32_t value, uint32_t which);
  void GetSpecial(uint32_t* out, uint32_t which) const;
  // A display state 0..5 the game sets (race-control lights); values outside are clamped.
  void SetDisplayState(int state) { displayState_ = state < 0 ? 0 : (state > 5 ? 5 : state); }
  int GetDisplayState() const { return displayState_; }
  uint32_t Word() const { return word_; }
  void SetWord(uint32_t w) { word_ = w; }

  // ---------------------------------------------------------------- graph
  Instance* Parent() const { return parent_; }
  Instance* FirstChild() const { return firstChild_; }
  Instance* PreviousSibling() const { return previous_; }
  Instance* NextSibling() const { return next_; }
  // Moves `child` from the scene's top-level list to the end of this instance's children.
  // Unless `leaveShadow`, a child's shadow object joins this instance's (and leaves the
  // scene's shadow list).
  void AttachChild(Instance* child, bool leaveShadow);
  // Moves a child of this instance back to the end of the scene's top-level list and
  // splits its shadow object off this instance's (back into the scene's shadow list): 0,
  // or -1 when `child` is not a child of this instance.
  int Detach(Instance* child);
  // Depth first: children, then siblings, then this instance; exact name. 0 and the
  // instance, or -1 (out untouched).
  int FindByName(const char* name, Instance** out);

  // ---------------------------------------------------------------- meshes
  // Names the instance after the file and loads the mesh into the scene's library: 0, -1.
  int LoadMesh(const char* name);
  // Takes ownership of a loaded mesh: its owner becomes this instance, a moving instance
  // takes the mesh's stored placement (others are placed at zero), the transform is
  // rebuilt for it, it is appended and flag 0x8000 cleared.
  void AdoptMesh(Mesh* mesh);
  void AppendMesh(Mesh* mesh);
  // Unlinks a mesh (ownership goes back to the caller).
  void RemoveMesh(Mesh* mesh);
  Mesh* FirstMesh() const { return firstMesh_; }
  int GetMeshCount() const;
  Mesh* GetMesh(int index) const;

  // ---------------------------------------------------------------- bounds and culling
  // The first mesh's bounding-sphere centre in world coordinates (computed once per
  // transform); outputs may be null; nothing without a mesh.
  void GetWorldCentre(float* x, float* y, float* z);
  // Sphere test, then the box test when the sphere crosses; a moving instance tests its
  // world centre and corners, a fixed one its mesh-coordinate values. 1 when the mesh ends
  // inside or crossing.
  int CullTest(const View& view, Mesh& mesh);
  // The same against a view's cull values made once (CullViewOf) for a walk of many meshes.
  int CullTest(const MeshCullView& cull, Mesh& mesh);
  // The first mesh's cull test.
  int IsInView(const View& view);

  // ---------------------------------------------------------------- sections
  // Over this instance, its children and siblings. With restore 0 every section gets
  // (flags - clear) + set and the changed mark; gaining bit 32 gives it a new
  // identification colour, losing it restores its colours. With restore the low 16 flag
  // bits become a copy of the high 16.
  void SetSectionFlags(uint32_t set, uint32_t clear, int restore);
  // Adds (du, dv) to coordinate pair 0 or 1 of every vertex of the sections using
  // `material` and marks their vertices changed. Other stage numbers change nothing.
  void OffsetTextureCoords(const Material* material, int stage, float du, float dv);
  // Sets or clears bits in the state word of every section.
  void SetSectionState(uint32_t bits, bool on);
  // Shows frame `frame` in every section using `material` whose stage `stage` is animated,
  // when the frame is below that stage's first-run length; without a material, in every
  // section whose material's first stage is animated.
  void SetTextureFrame(int frame, const Material* material, int stage);

  // ---------------------------------------------------------------- level of detail
  // Holds the level of detail at the coarsest class: while held, the instance draws only
  // its coarsest mesh (of the meshes drawn at some distance, the one whose LOD-out lies
  // farthest; the last of equals) at every distance its view reaches, and no other mesh.
  // With `children`, the whole tree below it too.
  void SetLodHeld(bool held, bool children);
  bool IsLodHeld() const { return lodHeld_; }
  // The mesh a held instance draws (null without a mesh drawn at any distance).
  Mesh* CoarsestMesh() const;

  // ---------------------------------------------------------------- shadows and lights
  // Makes this instance's shadow object (texture index 0) with `mesh` as its caster and
  // sets it up with the scene's shadow scene; once set up it is merged into `parent`'s
  // shadow when that has one, else appended to the scene's shadow list. A shadow that
  // fails to set up stays with its instance, unlisted. 0, or -1 without a mesh.
  int AddShadowObject(Mesh* mesh, Instance* parent);
  Shadow* ShadowObject() const { return shadow_.get(); }
  // Shadow::Enable or Disable on this instance and, with `children`, its children (with
  // `siblings` also the next siblings and theirs).
  void SetShadowEnabled(bool on, int children, int siblings);
  LightTable& Lights() { return lights_; }
  // Fills the light table for `mesh` when the mesh is lit (mesh flag 0x400; otherwise the
  // table is emptied): over the mesh's world sphere, static omni lights measured from the
  // instance's position (from the mesh centre for an instance placed by its own matrix).
  // Returns the count.
  int GatherLights(const Light* volumeLights, const Light* staticOmniLights, Mesh& mesh);
  // The specular half vector for the first prepared directional light and the camera
  // matrix (the view matrix); false without such a light.
  bool UpdateHalfVector(const Light* directionalLights, const Mat4f& cameraMatrix);
  Vec3f halfVector;

  // ---------------------------------------------------------------- animation lists
  // Adds this instance, its children and siblings that have a mesh with animated textures
  // (mesh flag 0x80000) to the scene's animated list, each once.
  void CollectAnimated();

  // ---------------------------------------------------------------- actors and animations
  // The actor, height-above-track mark and response bindings that scene files attach
  // (Scene::AttachActor, Scene::AttachResponse), read by ActorRegistry::Dispatch.
  ActorAttachment actors;
  // Animations registered with the instance itself, which had no mesh to take them.
  AnimationSet animations;

  // ---------------------------------------------------------------- collision probes
  // Bodies in engine/gfx/probe/instance_probes.cpp; the probe code owns the table.
  static constexpr uint32_t kTestTriangles = 0x1;  // TestProbes flag: test the triangles
  // Replaces the probes by n probes of 8 floats each (end A from 0-2, end B from 3-5),
  // measuring their radius from the first mesh's bounding centre: 0.
  int SetProbes(const float* points, int n);
  // Both ends of probe n, marked changed; ignored outside the table: 0.
  int SetProbe(int n, const Vec3f& a, const Vec3f& b);
  // 1 and the record when probe n hit, else 0.
  int GetProbeHit(int n, ProbeHitRecord* out) const;
  // Probe n's hit record in place when it hit, else null: a scan of every probe copies only
  // the records of the probes that hit.
  const ProbeHitRecord* FindProbeHit(int n) const;
  // Clears probe n's hit (InstanceProbeTable::kAllProbes: every probe's).
  void ClearProbeHits(int n);
  void ReleaseProbes();
  // The first mesh's COLLTARGET flag.
  void SetCollisionTarget(int on);
  int IsCollisionTarget() const;
  // Tests every probe against the target's triangles (see instance_probes.cpp): 1 when
  // every probe was settled already, else 0; the hits are in the records and the
  // engine's probe-hit count.
  int TestProbes(Instance* target, uint32_t flags);
  InstanceProbeTable* probes = nullptr;

 private:
  void ApplyFlags(uint32_t instanceBits, uint32_t meshBits, bool set);
  void ApplyFlagsToSubtree(uint32_t instanceBits, uint32_t meshBits, bool set);
  void ApplyVisible(int draw, int update);
  void ApplySectionFlags(uint32_t set, uint32_t clear, int restore);
  void ComputeWorldBounds(Mesh& mesh);
  void RebuildMatrices(const View* camera);
  void AppendChild(Instance* child);
  void UnlinkFromParent();
  void MarkMeshesStale(Mesh* mesh);

  std::string name_;
  Vec3f position_;
  Vec3f angles_;
  // What the scene walk reads of every instance, kept together (see PrefetchWalkFields).
  alignas(64) uint32_t groups_ = 0;
  uint32_t flags_ = 0;
  Mesh* firstMesh_ = nullptr;
  bool lodHeld_ = false;
  Instance* parent_ = nullptr;
  Instance* firstChild_ = nullptr;
  Instance* previous_ = nullptr;
  Instance* next_ = nullptr;
  uint32_t word_ = kNewWord;
  Vec3f animationPosition_;
  Vec3f animationAngles_;
  Transform animation_;
  Mat4f local_;
  Mat4f world_;
  mutable Mat4f derived_;
  // The operations to invert world_ with at the next read of derived_; null when it is current.
  mutable const MathOps* derivedPending_ = nullptr;
  Vec3f scale_{1.0f, 1.0f, 1.0f};
  Mat4f draw_;
  // The rotation built from angles_ last, and those angles: a child whose parent moved is
  // placed again every frame, mostly with its own angles unchanged.
  Mat4f rotation_;
  Vec3f rotationAngles_;
  bool rotationBuilt_ = false;
  std::unique_ptr<ShadowCaster> caster_;  // what the shadow reads of this instance
  std::unique_ptr<Shadow> shadow_;
  InstanceSceneLists* scene_ = nullptr;
  uint32_t special1_ = 0;
  uint32_t special2_ = 0;
  int displayState_ = 0;
  LightTable lights_;
  // Seeds the per-instance tags of the materials this instance's meshes bring.
  uint32_t identity_ = 0;
  // Identification colours of an instance outside any scene.
  uint32_t identificationCounter_ = 0;

  friend struct InstanceSceneLists;
};

// What the cull tests of meshes read of a view (eye, far distance, LOD scale, world planes).
MeshCullView CullViewOf(const View& view);
