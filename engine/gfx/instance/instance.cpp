// Instances: placement, matrices, flags, the scene graph's links, visibility, culling and
// the per-section operations over an instance's meshes.
#include "engine/gfx/instance/instance.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/gfx/material/instance_tag.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "engine/gfx/view/view.h"
#include "engine/math/math_ops.h"
#include "engine/util/ascii.h"
#include "engine/util/prefetch.h"

namespace {

constexpr float kPiValue = 3.1415927f;

// An angle reduced to within a turn. One already within it is what the remainder gives
// (exactly the angle, a signed zero included) without the library call; a car's wheels and
// parts are placed with such angles several times a frame.
inline float TurnAngle(float a) { return std::fabs(a) < kTwoPi ? a : ReduceAngle(a); }

// Walks an instance, its children and (with `siblings`) its next siblings, depth first.
template <typename Fn>
void ForEachInTree(Instance* first, bool siblings, Fn&& fn) {
  // Each node is handed to `fn` before its children, and the next sibling is read only afterwards,
  // so `fn` must not unlink the node it gets. For A with children B and C and a next sibling D,
  // `siblings` false visits A, B, C and true adds D.
  for (Instance* i = first; i != nullptr; i = siblings ? i->NextSibling() : nullptr) {
    fn(*i);
    ForEachInTree(i->FirstChild(), true, fn);
  }
}

// Appends `node` at the end of a doubly linked chain that starts at `head`.
template <typename T>
void AppendToChain(T*& head, T* node, T* T::*next, T* T::*previous) {
  // The node's old links are overwritten, not repaired: it must already be out of any other chain,
  // or its former neighbours would go on pointing at it.
  node->*previous = nullptr;
  node->*next = nullptr;
  if (head == nullptr) {
    head = node;
    return;
  }
  // No tail pointer is kept, so the end is found by walking and an append costs more as the chain
  // grows.
  T* last = head;
  while (last->*next != nullptr) last = last->*next;
  last->*next = node;
  node->*previous = last;
}

template <typename Fn>
void ForEachSection(Instance& instance, Fn&& fn) {
  // Covers the meshes of this one instance and not its children; SetSectionFlags adds the tree
  // walk itself.
  for (Mesh* m = instance.FirstMesh(); m != nullptr; m = m->next)
    for (MeshSection& s : m->sections) fn(*m, s);
}

}  // namespace

// What a shadow reads of its caster: the instance and the mesh it was made from.
class InstanceShadowCaster final : public ShadowCaster {
 public:
  // Only references are held, so the instance and the mesh must outlive the caster. Destroy keeps
  // to this by dropping the shadow and the caster before it deletes the meshes.
  InstanceShadowCaster(Instance& instance, Mesh& mesh) : instance_(instance), mesh_(mesh) {}
  std::string Name() const override { return instance_.Name(); }
  bool IsDrawn() const override { return (instance_.Flags() & instance_flags::kNotDrawn) == 0; }
  // Null for an instance without a parent, and also for one whose parent has no shadow.
  Shadow* ParentShadow() const override {
    return instance_.Parent() != nullptr ? instance_.Parent()->ShadowObject() : nullptr;
  }
  float Radius() const override { return mesh_.radius; }
  Vec3f MeshWorldCentre() const override { return TransformPoint(mesh_.centre, instance_.DrawMatrix()); }
  // A mesh with run-time records (animated, morphing) aims at its world centre; others at
  // the instance's position.
  Vec3f CasterCentre() const override {
    return mesh_.runTimeObject != nullptr || mesh_.RunTimeValue() != nullptr ? MeshWorldCentre() : instance_.Position();
  }
  // Reads the bits as they stand in the mesh's flags; no culling is run here.
  bool WasVisible() const override { return (mesh_.flags & (mesh_flags::kInside | mesh_flags::kCrossing)) != 0; }
  const Mesh* DrawMesh() const override { return &mesh_; }
  Mat4f DrawWorld() const override { return instance_.DrawMatrix(); }

 private:
  Instance& instance_;
  Mesh& mesh_;
};

// ------------------------------------------------------------------ scene lists

void InstanceSceneLists::AddTopLevel(Instance* instance) {
  // Appended at the end, so top-level instances keep the order in which they were added. The
  // instance must be unlinked beforehand, because its sibling links are reused for this list.
  if (instance == nullptr) return;
  AppendToChain(firstTopLevel, instance, &Instance::next_, &Instance::previous_);
  instance->flags_ |= instance_flags::kTopLevel;
  instance->scene_ = this;
}

// Top-level instances and children use the same next_/previous_ links. Without the flag check, a
// call on a child would cut it out of its parent's chain while the parent's firstChild_ could
// still point at it. scene_ stays set after removal.
void InstanceSceneLists::RemoveTopLevel(Instance* instance) {
  if (instance == nullptr || (instance->flags_ & instance_flags::kTopLevel) == 0) return;
  if (firstTopLevel == instance) firstTopLevel = instance->next_;
  if (instance->previous_ != nullptr) instance->previous_->next_ = instance->next_;
  if (instance->next_ != nullptr) instance->next_->previous_ = instance->previous_;
  instance->previous_ = nullptr;
  instance->next_ = nullptr;
  instance->flags_ &= ~instance_flags::kTopLevel;
}

// ------------------------------------------------------------------ life

Instance::Instance() : identity_(NextInstanceIdentity()) {}

Instance::~Instance() { Destroy(); }

// Releases what the instance holds, in order of dependence: the shadow refers to the caster, and
// the caster refers to a mesh. The pointers are cleared on the way, so the destructor finds no
// shadow, caster or mesh left to free after an explicit call.
void Instance::Destroy() {
  if (shadow_ != nullptr) {
    shadow_->Release();
    // The scene's list holds a plain pointer to the shadow, so the entry has to go before the
    // reset frees the object.
    if (scene_ != nullptr) scene_->shadows.Remove(shadow_.get());
    shadow_.reset();
  }
  caster_.reset();
  Mesh* m = firstMesh_;
  firstMesh_ = nullptr;
  while (m != nullptr) {
    // The link is read before the delete, since it lives inside the mesh being freed.
    Mesh* next = m->next;
    delete m;
    m = next;
  }
  lights_.count = 0;
  ReleaseProbes();
  animations.Clear();
  actors = ActorAttachment();
}

// A null name becomes the empty one. Longer names are cut to kNameCapacity and every character
// goes through AsciiUpper, so the stored name can differ from the one passed in.
void Instance::SetName(const char* name) {
  name_.assign(name != nullptr ? name : "");
  if (name_.size() > kNameCapacity) name_.resize(kNameCapacity);
  for (char& c : name_) c = static_cast<char>(AsciiUpper(c));
}

// Copies as much as fits and always terminates: with size 4, "WHEEL" arrives as "WHE". Size 0 is
// turned away first, as size - 1 would wrap round to a huge count.
void Instance::GetName(char* buffer, size_t size) const {
  if (buffer == nullptr || size == 0) return;
  const size_t n = std::min(size - 1, name_.size());
  std::memcpy(buffer, name_.data(), n);
  buffer[n] = '\0';
}

// ------------------------------------------------------------------ placement

void Instance::SetPosition(float x, float y, float z) {
  position_ = {x, y, z};
  // The setters only store values and drop this flag; the matrices keep their old contents until
  // UpdateTransform runs.
  flags_ &= ~instance_flags::kTransformCurrent;
}

void Instance::Translate(float dx, float dy, float dz) {
  SetPosition(position_.x + dx, position_.y + dy, position_.z + dz);
}

void Instance::GetPosition(float* x, float* y, float* z) const {
  if (x != nullptr) *x = position_.x;
  if (y != nullptr) *y = position_.y;
  if (z != nullptr) *z = position_.z;
}

void Instance::SetOrientation(float a, float b, float c) {
  angles_ = {TurnAngle(a), TurnAngle(b), TurnAngle(c)};
  flags_ &= ~instance_flags::kTransformCurrent;
}

void Instance::SetPlacement(float x, float y, float z, float a, float b, float c) {
  position_ = {x, y, z};
  angles_ = {TurnAngle(a), TurnAngle(b), TurnAngle(c)};
  flags_ &= ~instance_flags::kTransformCurrent;
}

void Instance::GetPlacement(float* x, float* y, float* z, float* a, float* b, float* c) const {
  GetPosition(x, y, z);
  if (a != nullptr) *a = angles_.x;
  if (b != nullptr) *b = angles_.y;
  if (c != nullptr) *c = angles_.z;
}

// The scale reaches the draw matrix only while kScaled is set, and this method does not set that
// flag.
void Instance::SetScale(float x, float y, float z) {
  scale_ = {x, y, z};
  flags_ &= ~instance_flags::kTransformCurrent;
}

// The values wait here until the next RebuildMatrices moves them into animation_ and drops
// kAnimationPending. A second call before that replaces the first.
void Instance::SetAnimationPlacement(const Vec3f& position, const Vec3f& angles) {
  animationPosition_ = position;
  animationAngles_ = angles;
  flags_ |= instance_flags::kAnimationPending;
  flags_ &= ~instance_flags::kTransformCurrent;
}

// The matrix is used as given only while kLocalMatrixGiven is set. Without that flag, the next
// build under a parent overwrites local_ from the position and angles, and one without a parent
// does not read it.
void Instance::SetLocalMatrix(const Mat4f& m) {
  local_ = m;
  flags_ &= ~instance_flags::kTransformCurrent;
}

// ------------------------------------------------------------------ matrices

void Instance::MarkMeshesStale(Mesh* mesh) {
  // These bits vouch for data derived from the world matrix. Clearing them makes
  // ComputeWorldBounds and CullTest work out the world centre and corners again when they next
  // need them.
  constexpr uint32_t kStale = mesh_flags::kWorldCentreCurrent | mesh_flags::kFiled |
                              mesh_flags::kWorldCornersCurrent;
  // A given mesh is marked alone, and it need not be in the list yet; AdoptMesh relies on that.
  // Null marks every mesh of the instance.
  if (mesh != nullptr) {
    mesh->flags &= ~kStale;
    return;
  }
  for (Mesh* m = firstMesh_; m != nullptr; m = m->next) {
    if (m->next != nullptr) PrefetchLine(&m->next->flags);
    m->flags &= ~kStale;
  }
}

void Instance::RebuildMatrices(const View* camera) {
  using namespace instance_flags;
  // Without a camera a billboard keeps the angles from its last build.
  if (camera != nullptr && (flags_ & (kBillboard | kBillboardUpright)) != 0) {
    float ca = 0, cb = 0, cc = 0;
    camera->GetOrientation(&ca, &cb, &cc);
    // The yaw is mirrored and turned by half a turn: a camera yaw of 0 gives pi, one of pi/2 gives
    // pi/2. An upright billboard stops here; a full one also takes the negated pitch and roll.
    angles_.y = kPiValue - cb;
    if ((flags_ & kBillboard) != 0) {
      angles_.x = -ca;
      angles_.z = -cc;
    }
  }
  if ((flags_ & kAnimationPending) != 0) {
    flags_ &= ~kAnimationPending;
    animation_.SetRotation(animationAngles_);
    animation_.SetPosition(animationPosition_);
  }
  // The built matrix (the rotation moved to the position) is the local matrix under a
  // parent, the world matrix without one. With flag 1 the caller's local matrix stands and
  // nothing is built, the rotation neither (it is kept by its angles for the next build).
  if ((flags_ & kLocalMatrixGiven) == 0) {
    // The same angles give the same matrix (compared bit for bit, so a signed zero or a NaN
    // builds anew).
    if (!rotationBuilt_ || std::memcmp(&rotationAngles_, &angles_, sizeof angles_) != 0) {
      // The result is the product of a turn about z by angles_.z, then about x by angles_.x, then
      // about y by angles_.y, with the instance's axes in the rows. With only angles_.y = pi/2,
      // row 0 becomes (0, 0, -1) and row 2 becomes (1, 0, 0).
      const float sa = std::sin(angles_.x), ca = std::cos(angles_.x);
      const float sb = std::sin(angles_.y), cb = std::cos(angles_.y);
      const float sc = std::sin(angles_.z), cc = std::cos(angles_.z);
      Mat4f& r = rotation_;
      r = Mat4f();
      r(0, 0) = sb * sa * sc + cc * cb;
      r(0, 1) = sc * ca;
      r(0, 2) = sc * cb * sa - cc * sb;
      r(1, 0) = sb * sa * cc - sc * cb;
      r(1, 1) = cc * ca;
      r(1, 2) = cc * cb * sa + sc * sb;
      r(2, 0) = sb * ca;
      r(2, 1) = -sa;
      r(2, 2) = cb * ca;
      // The angles are kept as the key of the cached rotation, so an instance that only moves
      // skips the sines and cosines.
      rotationAngles_ = angles_;
      rotationBuilt_ = true;
    }
    Mat4f& built = parent_ != nullptr ? local_ : world_;
    built = rotation_;
    built.SetTranslation(position_);
  }
  flags_ |= kTransformCurrent;
  const MathOps& ops = CurrentMathOps();
  // Under a parent the world matrix is the local one times the parent's world matrix, which must
  // therefore be current already. Without a parent, a given local matrix is copied; otherwise
  // world_ was filled directly above.
  if (parent_ != nullptr)
    ops.MultiplyMatrix(local_, parent_->world_, world_);
  else if ((flags_ & kLocalMatrixGiven) != 0)
    world_ = local_;
  // Scale goes into the draw matrix alone. world_ stays unscaled, so children do not inherit the
  // scale and the rigid inverse in DerivedMatrix gets a matrix without it.
  draw_ = world_;
  if ((flags_ & kScaled) != 0) {
    // Scaling whole rows stretches along the instance's own axes: scale_.x = 2 doubles row 0. Row
    // 3 is left as it is.
    for (int c = 0; c < 4; ++c) {
      draw_(0, c) *= scale_.x;
      draw_(1, c) *= scale_.y;
      draw_(2, c) *= scale_.z;
    }
  }
  // The inverse is put off until someone asks for it. The pointer both marks it as due and
  // remembers which math operations to use.
  derivedPending_ = &ops;
}

const Mat4f& Instance::DerivedMatrix() const {
  // The first read after a build computes the inverse and writes it to derived_ even though the
  // method is const; later reads return the stored matrix.
  if (derivedPending_ != nullptr) {
    derivedPending_->InvertRigid(world_, derived_);
    derivedPending_ = nullptr;
  }
  return derived_;
}

// Tells whether the instance already stands at `world` and its whole subtree is up to date.
// Matrices are compared bit for bit, so 0 and -0 count as different and the answer is then false.
bool Instance::TreeCurrentAt(const Mat4f& world) const {
  if ((flags_ & instance_flags::kTransformCurrent) == 0 || std::memcmp(&world_, &world, sizeof world) != 0) return false;
  // A child waits for a rebuild when its own placement changed; a current child was built
  // from this world matrix, which has not changed since.
  const auto current = [](const Instance& i, const auto& self) -> bool {
    for (const Instance* c = i.firstChild_; c != nullptr; c = c->next_) {
      if ((c->flags_ & instance_flags::kTransformCurrent) == 0 || !self(*c, self)) return false;
    }
    return true;
  };
  return current(*this, current);
}

// Builds this instance's matrices from `local` without touching its children. The local-matrix
// flag is raised just for the build, so RebuildMatrices takes the matrix instead of the position
// and angles.
void Instance::PlaceAlone(const Mat4f& local) {
  using namespace instance_flags;
  // Every build of the world matrix marks the meshes' world data stale, so an unchanged world
  // matrix keeps theirs valid too.
  if (parent_ == nullptr && std::memcmp(&world_, &local, sizeof local) == 0) return;
  const uint32_t given = flags_ & kLocalMatrixGiven;
  local_ = local;
  flags_ |= kLocalMatrixGiven;
  RebuildMatrices(nullptr);
  MarkMeshesStale(nullptr);
  // The caller's own kLocalMatrixGiven setting comes back, and kTransformCurrent is left clear so
  // that the next UpdateTransform does a full build and reaches the children too.
  flags_ = (flags_ & ~(kLocalMatrixGiven | kTransformCurrent)) | given;
}

// Returns 1 when the matrices were rebuilt and 0 when they were current. A current instance
// returns without looking at its children, so a child moved on its own needs its own call. `mesh`
// limits the stale marking to one mesh of this instance.
int Instance::UpdateTransform(const View* camera, Mesh* mesh) {
  using namespace instance_flags;
  // A billboard's angles follow the camera, which can turn without clearing anything here, so
  // billboards are rebuilt on every call.
  if ((flags_ & (kBillboard | kBillboardUpright)) != 0) flags_ &= ~kTransformCurrent;
  if ((flags_ & kTransformCurrent) != 0) return 0;
  // The meshes marked below and the first child lie elsewhere on the heap: asked for now,
  // they arrive while the matrices are built.
  if (firstMesh_ != nullptr) PrefetchLine(&firstMesh_->flags);
  if (firstChild_ != nullptr) firstChild_->PrefetchWalkFields();
  RebuildMatrices(camera);
  MarkMeshesStale(mesh);
  // Children hang on this world matrix: they follow at once.
  for (Instance* c = firstChild_; c != nullptr; c = c->next_) {
    if (c->next_ != nullptr) c->next_->PrefetchWalkFields();
    if (c->firstMesh_ != nullptr) PrefetchLine(&c->firstMesh_->flags);
    // Without this a child whose own placement had not changed would return early and keep a world
    // matrix made from the parent's old one.
    c->flags_ &= ~kTransformCurrent;
    c->UpdateTransform(camera, nullptr);
  }
  return 1;
}

// ------------------------------------------------------------------ flags and visibility

void Instance::ApplyFlags(uint32_t instanceBits, uint32_t meshBits, bool set) {
  if (set)
    flags_ |= instanceBits;
  else
    flags_ &= ~instanceBits;
  for (Mesh* m = firstMesh_; m != nullptr; m = m->next) {
    if (set)
      m->flags |= meshBits;
    else
      m->flags &= ~meshBits;
  }
}

// Children are always included; `recursive` adds the following siblings and their subtrees.
// ClearFlags covers the same instances.
void Instance::SetFlags(uint32_t instanceBits, uint32_t meshBits, bool recursive) {
  ForEachInTree(this, false, [&](Instance& i) { i.ApplyFlags(instanceBits, meshBits, true); });
  if (recursive) ForEachInTree(next_, true, [&](Instance& i) { i.ApplyFlags(instanceBits, meshBits, true); });
}

void Instance::ClearFlags(uint32_t instanceBits, uint32_t meshBits, bool recursive) {
  ForEachInTree(this, false, [&](Instance& i) { i.ApplyFlags(instanceBits, meshBits, false); });
  if (recursive) ForEachInTree(next_, true, [&](Instance& i) { i.ApplyFlags(instanceBits, meshBits, false); });
}

void Instance::ApplyVisible(int draw, int update) {
  using namespace instance_flags;
  // Values other than 0 and 1 leave a setting alone. Hiding also stops updates, but `update` is
  // applied afterwards: (0, 1) gives a hidden instance that is still updated, while (1, -1) shows
  // it and leaves kNotUpdated as it was.
  if (draw == 1)
    flags_ &= ~kNotDrawn;
  else if (draw == 0)
    flags_ |= kNotDrawn | kNotUpdated;
  if (update == 1)
    flags_ &= ~kNotUpdated;
  else if (update == 0)
    flags_ |= kNotUpdated;
}

void Instance::SetVisible(int draw, int update, int recursive, int siblings) {
  // `siblings` counts only when `recursive` is 1; otherwise this instance alone changes.
  if (recursive == 1) {
    ForEachInTree(firstChild_, true, [&](Instance& i) { i.ApplyVisible(draw, update); });
    if (siblings != 0) ForEachInTree(next_, true, [&](Instance& i) { i.ApplyVisible(draw, update); });
  }
  ApplyVisible(draw, update);
}

void Instance::GetVisible(int* drawn, int* updated) const {
  if (drawn != nullptr) *drawn = (flags_ & instance_flags::kNotDrawn) == 0 ? 1 : 0;
  if (updated != nullptr) *updated = (flags_ & instance_flags::kNotUpdated) == 0 ? 1 : 0;
}

void Instance::SetSpecial(uint32_t value, uint32_t which) {
  // `which` must be exactly one of the two flags; a combination of both matches neither branch and
  // stores nothing.
  if (which == instance_flags::kSpecial1) {
    special1_ = value;
    flags_ |= which;
  } else if (which == instance_flags::kSpecial2) {
    special2_ = value;
    flags_ |= which;
  }
}

void Instance::GetSpecial(uint32_t* out, uint32_t which) const {
  // The output is left untouched when the value was never set, so the caller should initialise it.
  if (out == nullptr) return;
  if (which == instance_flags::kSpecial1 && (flags_ & which) != 0) *out = special1_;
  if (which == instance_flags::kSpecial2 && (flags_ & which) != 0) *out = special2_;
}

// ------------------------------------------------------------------ graph

void Instance::AppendChild(Instance* child) {
  // The child must already be unlinked, as AttachChild sees to. Its world matrix now depends on
  // this instance, hence the cleared flag.
  AppendToChain(firstChild_, child, &Instance::next_, &Instance::previous_);
  child->parent_ = this;
  child->scene_ = scene_;
  child->flags_ &= ~instance_flags::kTransformCurrent;
}

// The first child has no previous sibling, so the parent's head pointer is moved on as well.
// Clearing all three links leaves the instance ready for another chain.
void Instance::UnlinkFromParent() {
  if (parent_ == nullptr) return;
  if (parent_->firstChild_ == this) parent_->firstChild_ = next_;
  if (previous_ != nullptr) previous_->next_ = next_;
  if (next_ != nullptr) next_->previous_ = previous_;
  previous_ = nullptr;
  next_ = nullptr;
  parent_ = nullptr;
}

// Moves the child here from the top-level list or from its former parent. Null, the instance
// itself and any of its ancestors are ignored without a report.
void Instance::AttachChild(Instance* child, bool leaveShadow) {
  if (child == nullptr || child == this) return;
  // An instance cannot hang below its own descendant.
  for (Instance* a = this; a != nullptr; a = a->parent_)
    if (a == child) return;
  // A top-level child sits in the scene's list and has to leave it there, so that firstTopLevel is
  // moved on if it was the head. Without a scene only the neighbours are joined up; AppendChild
  // then resets the child's own links.
  if ((child->flags_ & instance_flags::kTopLevel) != 0) {
    if (child->scene_ != nullptr) {
      child->scene_->RemoveTopLevel(child);
    } else {
      child->flags_ &= ~instance_flags::kTopLevel;
      if (child->previous_ != nullptr) child->previous_->next_ = child->next_;
      if (child->next_ != nullptr) child->next_->previous_ = child->previous_;
    }
  } else {
    child->UnlinkFromParent();
  }
  AppendChild(child);
  // Shadows are joined only when both instances have one.
  if (!leaveShadow && shadow_ != nullptr && child->shadow_ != nullptr)
    shadow_->MergeChild(*child->shadow_, scene_ != nullptr ? &scene_->shadows : nullptr);
}

// Returns -1 unless `child` hangs directly on this instance. With a scene the child becomes
// top-level there; without one it is left unlinked.
int Instance::Detach(Instance* child) {
  if (child == nullptr || child->parent_ != this) return -1;
  child->UnlinkFromParent();
  // This must follow the unlinking, because the top-level list reuses the same sibling links.
  if (scene_ != nullptr) scene_->AddTopLevel(child);
  child->flags_ &= ~instance_flags::kTransformCurrent;
  // Only a shadow merged into this one is split off (an attach may have left it apart).
  if (shadow_ != nullptr && child->shadow_ != nullptr && child->shadow_->IsChild())
    shadow_->SplitChild(*child->shadow_, scene_ != nullptr ? &scene_->shadows : nullptr);
  return 0;
}

// The search also runs through the siblings after this instance, and descendants win over the
// instance itself when names repeat. The comparison is exact against the name as SetName stored
// it. `out` may be null to test for existence.
int Instance::FindByName(const char* name, Instance** out) {
  if (name == nullptr) return -1;
  // Children, then the following siblings, then this instance itself.
  if (firstChild_ != nullptr && firstChild_->FindByName(name, out) == 0) return 0;
  if (next_ != nullptr && next_->FindByName(name, out) == 0) return 0;
  if (name_ == name) {
    if (out != nullptr) *out = this;
    return 0;
  }
  return -1;
}

// ------------------------------------------------------------------ meshes

int Instance::LoadMesh(const char* name) {
  // The name is set first and stays even when the mesh cannot be found.
  SetName(name);
  MeshLoadContext context;
  context.sceneLibrary = scene_ != nullptr ? scene_->library : nullptr;
  context.ownerIdentity = identity_;
  context.owner = this;
  std::unique_ptr<Mesh> mesh;
  if (MeshFile::Locate(context, name, &mesh) != 0 || mesh == nullptr) return -1;
  // Ownership passes from the unique_ptr to the mesh list, whose meshes Destroy deletes.
  AdoptMesh(mesh.release());
  return 0;
}

void Instance::AdoptMesh(Mesh* mesh) {
  if (mesh == nullptr) return;
  mesh->owner = this;
  // A moving instance takes its placement from the mesh. Any other sits at the origin unturned,
  // which matches CullTest using such a mesh's centre and corners without transforming them.
  if ((flags_ & instance_flags::kMoving) != 0) {
    position_ = mesh->position;
    angles_ = {TurnAngle(mesh->orientation.x), TurnAngle(mesh->orientation.y),
               TurnAngle(mesh->orientation.z)};
  } else {
    position_ = {};
    angles_ = {};
  }
  flags_ &= ~instance_flags::kTransformCurrent;
  // The mesh is not in the list yet, so it is passed by name to have its world data marked stale.
  UpdateTransform(nullptr, mesh);
  AppendMesh(mesh);
  flags_ &= ~instance_flags::kMeshPending;
}

void Instance::AppendMesh(Mesh* mesh) {
  if (mesh == nullptr) return;
  AppendToChain(firstMesh_, mesh, &Mesh::next, &Mesh::previous);
}

// Only unlinks: the mesh is not deleted, and the caller becomes responsible for it.
void Instance::RemoveMesh(Mesh* mesh) {
  if (mesh == nullptr) return;
  bool found = false;
  // The list is searched first, so a mesh belonging to another instance is left alone instead of
  // having its neighbours relinked.
  for (Mesh* m = firstMesh_; m != nullptr && !found; m = m->next) found = m == mesh;
  if (!found) return;
  if (firstMesh_ == mesh) firstMesh_ = mesh->next;
  if (mesh->previous != nullptr) mesh->previous->next = mesh->next;
  if (mesh->next != nullptr) mesh->next->previous = mesh->previous;
  mesh->next = nullptr;
  mesh->previous = nullptr;
}

int Instance::GetMeshCount() const {
  int n = 0;
  for (Mesh* m = firstMesh_; m != nullptr; m = m->next) ++n;
  return n;
}

Mesh* Instance::GetMesh(int index) const {
  // A negative index gives null, and so does one past the end, where the walk runs out of meshes.
  if (index < 0) return nullptr;
  Mesh* m = firstMesh_;
  for (int i = 0; m != nullptr && i < index; ++i) m = m->next;
  return m;
}

// ------------------------------------------------------------------ bounds and culling

void Instance::ComputeWorldBounds(Mesh& mesh) {
  // Computed at most once per placement; MarkMeshesStale clears the bit. It uses the draw matrix,
  // so any scale is included, and that matrix must have been built beforehand.
  if ((mesh.flags & mesh_flags::kWorldCentreCurrent) == 0) {
    mesh.worldCentre = TransformPoint(mesh.centre, draw_);
    mesh.flags |= mesh_flags::kWorldCentreCurrent;
  }
}

void Instance::GetWorldCentre(float* x, float* y, float* z) {
  // Without a mesh the outputs are left unwritten. Otherwise the centre is that of the first mesh
  // alone.
  if (firstMesh_ == nullptr) return;
  ComputeWorldBounds(*firstMesh_);
  const Vec3f& c = firstMesh_->worldCentre;
  if (x != nullptr) *x = c.x;
  if (y != nullptr) *y = c.y;
  if (z != nullptr) *z = c.z;
}

void Instance::SetLodHeld(bool held, bool children) {
  lodHeld_ = held;
  if (children) ForEachInTree(firstChild_, true, [held](Instance& i) { i.lodHeld_ = held; });
}

Mesh* Instance::CoarsestMesh() const {
  Mesh* coarsest = nullptr;
  for (Mesh* m = firstMesh_; m != nullptr; m = m->next) {
    // A mesh whose range is empty (the collision hull's) is never drawn.
    if (m->lodOut <= m->lodIn || (m->flags & mesh_flags::kMorphTarget) != 0) continue;
    // On a tie the later mesh wins: with lodOut values 50, 200, 200 the third is chosen.
    if (coarsest == nullptr || m->lodOut >= coarsest->lodOut) coarsest = m;
  }
  return coarsest;
}

// Gathers what the culling tests need from the view once, so that a caller with many meshes can
// reuse it instead of paying for it in each CullTest.
MeshCullView CullViewOf(const View& view) {
  MeshCullView cull;
  cull.eye = view.EyePosition();
  cull.farDistance = view.FarClip();
  cull.lodFactor = view.ScaleFactor();
  for (int i = 0; i < View::kPlaneCount; ++i) cull.planes[i] = view.WorldPlanes()[i];
  return cull;
}

int Instance::CullTest(const View& view, Mesh& mesh) { return CullTest(CullViewOf(view), mesh); }

// Tries the bounding sphere first and turns to the eight box corners only when the sphere crosses
// the view's boundary. Returns 1 for inside or crossing, 0 otherwise.
int Instance::CullTest(const MeshCullView& cull, Mesh& mesh) {
  // A held instance draws its coarsest mesh alone, whatever its LOD range says.
  const bool skipLod = lodHeld_;
  // If a held instance has no drawable mesh, CoarsestMesh is null and every mesh is rejected here.
  if (lodHeld_ && &mesh != CoarsestMesh()) return 0;
  const bool moving = (flags_ & instance_flags::kMoving) != 0;
  uint32_t result;
  if (moving) {
    ComputeWorldBounds(mesh);
    result = mesh.TestSphere(cull, mesh.worldCentre, skipLod);
    if (result == mesh_flags::kCrossing) {
      // The corners are transformed only when a sphere first crosses after a move, then reused
      // until the mesh is marked stale.
      if ((mesh.flags & mesh_flags::kWorldCornersCurrent) == 0) {
        for (int k = 0; k < 8; ++k) mesh.worldCorners[k] = TransformPoint(mesh.corners[k], draw_);
        mesh.flags |= mesh_flags::kWorldCornersCurrent;
      }
      result = mesh.TestBox(cull, mesh.worldCorners);
    }
  } else {
    // The meshes of an instance that does not move are tested with their own coordinates taken as
    // world coordinates.
    result = mesh.TestSphere(cull, mesh.centre, skipLod);
    if (result == mesh_flags::kCrossing) result = mesh.TestBox(cull, mesh.corners);
  }
  return (result & (mesh_flags::kInside | mesh_flags::kCrossing)) != 0 ? 1 : 0;
}

int Instance::IsInView(const View& view) {
  return firstMesh_ != nullptr ? CullTest(view, *firstMesh_) : 0;
}

// ------------------------------------------------------------------ sections

void Instance::ApplySectionFlags(uint32_t set, uint32_t clear, int restore) {
  ForEachSection(*this, [&](Mesh& mesh, MeshSection& s) {
    if (restore != 0) {
      // The high half holds a copy to go back to: 0x00120034 becomes 0x00120012. `set` and `clear`
      // are ignored in this case.
      s.flags = (s.flags & 0xFFFF0000u) | (s.flags >> 16);
      return;
    }
    const bool had = (s.flags & section_marks::kIdentificationColour) != 0;
    // Bits are cleared before they are set, so one named in both masks ends up set.
    s.flags = ((s.flags & ~clear) | set) | section_marks::kChanged;
    const bool has = (s.flags & section_marks::kIdentificationColour) != 0;
    std::vector<DeviceVertex>* draw = s.buffers != nullptr ? &s.buffers->vertices : nullptr;
    if ((set & section_marks::kIdentificationColour) != 0) {
      // Each marked section gets its own colour so that a picking pass can tell them apart.
      uint32_t& counter = scene_ != nullptr ? scene_->sectionColourCounter : identificationCounter_;
      const uint32_t c = counter++;
      // Six bits of the counter are spread over three channels, two bits each, lowest first. c =
      // 27 (binary 011011) gives 3, 2 and 1, that is 0x030201; c = 64 gives 0 again. The number is
      // used up even when the section has no buffers.
      const uint32_t colour = ((c & 3) * 65536) + (((c >> 2) & 3) * 256) + ((c >> 4) & 3);
      if (draw == nullptr) return;
      for (DeviceVertex& v : *draw) v.diffuse = (v.diffuse & 0xFF000000u) | colour;
      mesh.UploadSection(s);
    } else if (had && !has && draw != nullptr) {
      // The draw copy is built again from the section's own vertices.
      if (s.material != nullptr) {
        BuildDeviceVertices(s, draw);
      } else {
        // Without a material only the colour is copied back. The top byte of the draw copy is
        // kept, and the loop stops at the shorter of the two arrays.
        for (size_t i = 0; i < draw->size() && i < s.vertices.size(); ++i)
          (*draw)[i].diffuse = ((*draw)[i].diffuse & 0xFF000000u) | (s.vertices[i].colour & 0x00FFFFFFu);
      }
      mesh.UploadSection(s);
    }
  });
}

void Instance::SetSectionFlags(uint32_t set, uint32_t clear, int restore) {
  // Reaches the siblings after this instance as well as its children, whatever the arguments.
  ForEachInTree(this, true, [&](Instance& i) { i.ApplySectionFlags(set, clear, restore); });
}

void Instance::OffsetTextureCoords(const Material* material, int stage, float du, float dv) {
  if (stage != 0 && stage != 1) return;
  ForEachSection(*this, [&](Mesh&, MeshSection& s) {
    // Materials are matched by pointer, not by content.
    if (s.material != material) return;
    for (MeshVertex& v : s.vertices) {
      Vec2f& uv = stage == 0 ? v.uv0 : v.uv1;
      uv.x += du;
      uv.y += dv;
    }
    // Only the section's own vertices were shifted, and offsets add up over calls. The mark
    // records that they changed; nothing is uploaded here.
    s.flags |= section_marks::kVerticesChanged;
  });
}

void Instance::SetSectionState(uint32_t bits, bool on) {
  ForEachSection(*this, [&](Mesh&, MeshSection& s) {
    if (on)
      s.state |= bits;
    else
      s.state &= ~bits;
  });
}

// ------------------------------------------------------------------ shadows

int Instance::AddShadowObject(Mesh* mesh, Instance* parent) {
  // A null mesh is the only case that returns -1; a failed Init still returns 0.
  if (mesh == nullptr) return -1;
  if (shadow_ != nullptr && scene_ != nullptr) scene_->shadows.Remove(shadow_.get());
  // The old shadow goes before caster_ is replaced, because it holds a reference to the old
  // caster.
  shadow_.reset();
  caster_ = std::make_unique<InstanceShadowCaster>(*this, *mesh);
  shadow_ = std::make_unique<Shadow>(*caster_, 0);
  ShadowScene* shadowScene = scene_ != nullptr ? scene_->shadowScene : nullptr;
  if (shadowScene != nullptr && shadow_->Init(*shadowScene, false) != 0) return 0;  // kept, unlisted
  // A shadow is either merged into the parent's or listed in the scene by itself, not both.
  if (parent != nullptr && parent->shadow_ != nullptr)
    parent->shadow_->MergeChild(*shadow_, scene_ != nullptr ? &scene_->shadows : nullptr);
  else if (scene_ != nullptr)
    scene_->shadows.Append(shadow_.get());
  return 0;
}

int Instance::GatherLights(const Light* volumeLights, const Light* staticOmniLights, Mesh& mesh) {
  // Emptied before the lit test, so an unlit mesh does not keep the lights of an earlier call.
  lights_.count = 0;
  if ((mesh.flags & mesh_flags::kLit) == 0) return 0;
  ComputeWorldBounds(mesh);
  LightTarget target;
  target.sphereCentre = mesh.worldCentre;
  target.radius = mesh.radius;
  // With a given local matrix, position_ plays no part in placing the instance, so the mesh's
  // centre is used instead.
  target.omniCentre = (flags_ & instance_flags::kLocalMatrixGiven) != 0 ? mesh.centre : position_;
  return GatherInstanceLights(volumeLights, staticOmniLights, target, lights_);
}

bool Instance::UpdateHalfVector(const Light* directionalLights, const Mat4f& cameraMatrix) {
  return ComputeHalfVector(directionalLights, position_, cameraMatrix, &halfVector);
}

void Instance::SetShadowEnabled(bool on, int children, int siblings) {
  auto apply = [&](Instance& i) {
    if (i.shadow_ == nullptr) return;
    if (on)
      i.shadow_->Enable();
    else
      i.shadow_->Disable();
  };
  // As in SetVisible, siblings are considered only together with the children.
  if (children == 1) {
    ForEachInTree(firstChild_, true, apply);
    if (siblings != 0) ForEachInTree(next_, true, apply);
  }
  apply(*this);
}

// ------------------------------------------------------------------ animation lists

void Instance::CollectAnimated() {
  if (scene_ == nullptr) return;
  std::vector<Instance*>& list = scene_->animated;
  // The walk takes in the siblings after this instance too. One mesh with animated textures is
  // enough to list its owner.
  ForEachInTree(this, true, [&](Instance& i) {
    bool animated = false;
    for (Mesh* m = i.firstMesh_; m != nullptr && !animated; m = m->next)
      animated = (m->flags & mesh_flags::kAnimatedTextures) != 0;
    if (!animated) return;
    // Calling again adds no duplicates. The return leaves the lambda for this instance only, and
    // the walk goes on.
    for (Instance* known : list)
      if (known == &i) return;
    list.push_back(&i);
  });
}
