// Graphics utilities: material values, screen projection and instance geometry.
#include "presentation/graphics_utils.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/overlay_stage_loader.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "engine/util/ascii.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"

// Reaches into the track scene for the race display: it swaps material textures, shows or hides
// instances, finds texture frames, projects points and measures meshes. The material routines get
// their library through the lookup below, where a null scene means the track scene, and the
// texture setters share one routine that works on a single material. The measuring routines all
// walk the same vertices, those of the finest detail class, in the instance's own coordinates. The
// upload routines act only on sections marked as changed. Nothing is remembered here between
// calls.
MaterialLibrary* GetMaterialLibrary(Scene* scene) {
  if (scene == nullptr) scene = GetVidMan().GetTrackScene();
  return scene != nullptr ? scene->GetMaterialLibrary() : nullptr;
}

namespace {

// Whether a texture can be found by its name or, as the material loads it first, by the
// same name with ".DDS".
bool TextureExists(const std::string& name) {
  if (EngineCore::FindResource(name.c_str(), nullptr)) return true;
  // Only the last extension is exchanged: "a.b.tga" is looked up as "a.b.DDS", and a name without
  // a dot simply gets ".DDS" added.
  const size_t dot = name.rfind('.');
  const std::string dds = (dot == std::string::npos ? name : name.substr(0, dot)) + ".DDS";
  return EngineCore::FindResource(dds.c_str(), nullptr);
}

}  // namespace

int SetMaterialTextures(const char* materialName, int stage, const char* first, const char* second,
                        const char* third, Scene* scene) {
  MaterialLibrary* library = GetMaterialLibrary(scene);
  Material* material = library != nullptr && materialName != nullptr ? library->FindMaterial(materialName) : nullptr;
  if (material != nullptr && SetMaterialStageTextures(*material, stage, first, second, third) == 0) return 0;
  // Null names and candidates are allowed here, but a null pointer must not reach a %s, so the
  // trace prints a word in its place.
  auto text = [](const char* s) { return s != nullptr ? s : "(null)"; };
  TRACE(1, "Unable to adjust texture for material: %s, tex1=%s, tex2=%s, tex3=%s", text(materialName), text(first),
        text(second), text(third));
  return 1;
}

bool IsMaterialNamed(const Material& material, const char* name) {
  if (name == nullptr) return false;
  const size_t length = std::strlen(name);
  const std::string& own = material.Name();
  // The comparison below reads only the first `length` characters, so the size test is what keeps
  // "BODY" from matching "BODYWORK". A tagged name must be longer by exactly the tag's length; the
  // tag's own characters are not compared.
  const bool tagged =
      (material.Flags() & material_flags::kPerInstance) != 0 && own.size() == length + Material::kTagLength;
  return (own.size() == length || tagged) && AsciiCompareNoCaseN(own.c_str(), name, length) == 0;
}

int SetMaterialStageTextures(Material& material, int stage, const char* first, const char* second, const char* third) {
  if (stage < 0 || stage >= material.StageCount()) return 1;
  // A copy, not a reference: the stage's name may change while candidates are tried, and the old
  // one is needed to restore it.
  const std::string before = material.Stages()[static_cast<size_t>(stage)].name;
  bool replaced = false;
  for (const char* candidate : {first, second, third}) {
    if (candidate == nullptr) continue;
    const std::string path(candidate);
    // A folder ends at the last separator of either kind (paths built on this system
    // may use '/').
    const size_t cut = path.find_last_of("\\/");
    // "CARS\RED/body.dds" gives the folder "CARS\RED" and the base "body.dds". A bare file name
    // has no folder, so the search paths are left alone.
    const std::string folder = cut != std::string::npos ? path.substr(0, cut) : std::string();
    const std::string base = cut != std::string::npos ? path.substr(cut + 1) : path;
    // The folder must be added before the existence test, because both that test and the load use
    // the bare file name. It is taken out again before the early return, so success and failure
    // both leave the search paths without it.
    if (!folder.empty()) EngineCore::AddSearchPath(folder.c_str());
    // A candidate that is not there is not tried: the stage keeps its texture.
    bool applied = false;
    if (TextureExists(base)) {
      // Set before the result is known, since a failed load can already have changed the stage. If
      // the first candidate fails and the second loads, the return below skips the restoring; if
      // the second is missing, the old texture is put back.
      replaced = true;
      // The stage is passed as a bit mask, so stage 2 becomes 4.
      applied = material.SetStageTexture(1u << stage, base.c_str()) == 0;
    }
    if (!folder.empty()) EngineCore::RemoveSearchPath(folder.c_str());
    if (applied) return 0;
  }
  // A candidate that was there but did not load has taken the stage's texture: the
  // stage gets its own back.
  if (replaced) material.SetStageTexture(1u << stage, before.c_str());
  return 1;
}

int ShowSceneInstance(const char* instanceName, bool shown) {
  Scene* scene = GetVidMan().GetTrackScene();
  if (scene == nullptr || instanceName == nullptr) return 1;
  // Instance names are kept upper-cased.
  std::string upper(instanceName);
  for (char& c : upper) c = AsciiUpper(c);
  Instance* instance = scene->FindInstance(upper.c_str());
  if (instance == nullptr) return 1;
  instance->SetVisible(shown ? 1 : 0, shown ? 1 : 0, 1, 0);
  return 0;
}

int SetMaterialValue(const char* materialName, void* value, uint32_t flags) {
  MaterialLibrary* library = GetMaterialLibrary(nullptr);
  if (library == nullptr || materialName == nullptr) return 1;
  Material* material = library->FindMaterial(materialName);
  if (material == nullptr) return 1;
  material->SetUserData(value, flags);
  return 0;
}

namespace {

// A name without its extension, upper case.
std::string FrameStem(const std::string& name) {
  // Both the wanted name and the frame names pass through here, so "sky.01.tga" and "SKY.01.DDS"
  // both become "SKY.01" and match.
  std::string stem = EngineUpper(name.c_str());
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  return stem;
}

}  // namespace

Texture* FindSceneTextureFrame(const char* name) {
  Scene* scene = GetVidMan().GetTrackScene();
  MaterialLibrary* library = scene != nullptr ? scene->GetMaterialLibrary() : nullptr;
  if (library == nullptr || name == nullptr) return nullptr;
  const std::string wanted = FrameStem(name);
  for (const auto& array : library->TextureArrays()) {
    for (StageFrame& frame : array->frames) {
      if (FrameStem(frame.name) != wanted) continue;
      // The search ends at the first matching stem, even when that frame has no image or one of
      // another kind; the result is then null. The pointer returned leads into the frame's own
      // image, so the caller must not free it.
      auto* image = dynamic_cast<OverlayStageImage*>(frame.image.get());
      return image != nullptr ? &image->image.bitmap : nullptr;
    }
  }
  return nullptr;
}

bool ProjectToScreen(const View& view, const Vec3f& world, Vec2f* screen) {
  View::Projection p;
  const bool visible = view.ProjectPoint(world, view.FarClip(), &p);
  if (screen != nullptr) *screen = {p.x, p.y};
  return visible;
}

namespace {

// Visits every vertex position of the meshes of the finest detail class.
void ForEachFineVertex(const Instance& instance, const std::function<void(const Vec3f&)>& visit) {
  const float level = GetInstanceDetailLevel(instance);
  for (Mesh* mesh = instance.FirstMesh(); mesh != nullptr; mesh = mesh->next) {
    // The level is the smallest LOD-in distance, so only meshes equal to it get through: with
    // distances 0, 0 and 50 the first two are read. Child instances are not visited.
    if (mesh->lodIn > level) continue;
    for (const MeshSection& section : mesh->sections) {
      for (const MeshVertex& v : section.vertices) visit(v.position);
    }
  }
}

}  // namespace

float GetInstanceDetailLevel(const Instance& instance) {
  // The -1 also marks that no mesh has been seen yet, which relies on LOD-in distances being zero
  // or more.
  float level = -1.0f;
  for (Mesh* mesh = instance.FirstMesh(); mesh != nullptr; mesh = mesh->next) {
    if (level < 0.0f || mesh->lodIn < level) level = mesh->lodIn;
  }
  return level;
}

bool ComputeInstanceBounds(const Instance& instance, Vec3f* min, Vec3f* max) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  // The box starts inside out, so the first vertex replaces both corners whatever its signs.
  Vec3f lo{kLargest, kLargest, kLargest};
  Vec3f hi{-kLargest, -kLargest, -kLargest};
  bool any = false;
  ForEachFineVertex(instance, [&](const Vec3f& p) {
    any = true;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  });
  if (min != nullptr) *min = lo;
  if (max != nullptr) *max = hi;
  return any;
}

void UploadChangedSections(Mesh& mesh) {
  for (MeshSection& s : mesh.sections) {
    if ((s.flags & section_marks::kVerticesChanged) == 0 || s.buffers == nullptr) continue;
    BuildDeviceVertices(s, &s.buffers->vertices);
    // The draw copy is rebuilt first, then uploaded. The mark goes only when the upload returns 0,
    // so a section that failed is tried again at the next call.
    if (mesh.UploadSection(s) == 0) s.flags &= ~section_marks::kVerticesChanged;
  }
}

void UploadChangedSectionsKeepingAlpha(Mesh& mesh) {
  for (MeshSection& s : mesh.sections) {
    if ((s.flags & section_marks::kVerticesChanged) == 0 || s.buffers == nullptr) continue;
    BuildDeviceVerticesKeepingAlpha(s, &s.buffers->vertices);
    if (mesh.UploadSection(s) == 0) s.flags &= ~section_marks::kVerticesChanged;
  }
}

void UploadChangedSections(Instance& instance, bool children) {
  for (int i = 0; i < instance.GetMeshCount(); ++i) UploadChangedSections(*instance.GetMesh(i));
  if (!children) return;
  // Each child is called with `children` true, so the walk goes down the whole tree and not just
  // one level.
  for (Instance* c = instance.FirstChild(); c != nullptr; c = c->NextSibling()) UploadChangedSections(*c, true);
}

bool ComputeInstanceWorldBounds(const Instance& instance, Vec3f* min, Vec3f* max) {
  Vec3f lo, hi;
  if (!ComputeInstanceBounds(instance, &lo, &hi)) {
    if (min != nullptr) *min = lo;
    if (max != nullptr) *max = hi;
    return false;
  }
  // Only the position is added, the instance's orientation is not applied: a low corner of (-1, 0,
  // -2) at position (10, 0, 5) becomes (9, 0, 3).
  if (min != nullptr) *min = lo + instance.Position();
  if (max != nullptr) *max = hi + instance.Position();
  return true;
}

bool FindSupportVertex(const Instance& instance, const Vec3f& direction, Vec3f* vertex) {
  bool any = false;
  float best = 0.0f;
  Vec3f found;
  ForEachFineVertex(instance, [&](const Vec3f& p) {
    const float d = Dot(p, direction);
    // The first vertex is taken unconditionally, because all products may be negative and would
    // lose against the starting 0. Products of -3, -1 and -1 pick the second vertex. The direction
    // need not have unit length, as a positive scale does not change the winner.
    if (!any || d > best) {
      best = d;
      found = p;
      any = true;
    }
  });
  if (any && vertex != nullptr) *vertex = found;
  return any;
}

float ComputeInstanceRadiusSquared(const Instance& instance) {
  float r2 = 0.0f;
  ForEachFineVertex(instance, [&](const Vec3f& p) { r2 = std::fmax(r2, LengthSquared(p)); });
  return r2;
}

int PlaneNormalFromPoints(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, Vec3f* normal) {
  // The order of the points decides the side: p0 = (1, 0, 0), p1 at the origin and p2 = (0, 1, 0)
  // give (0, 0, 1), and swapping p0 and p2 turns it round.
  const Vec3f n = Cross(p0 - p1, p2 - p1);
  const float length = Length(n);
  // Points on one line or coinciding span no plane; leaving here avoids a division by zero, and
  // `normal` stays untouched.
  if (length == 0.0f) return -1;
  if (normal != nullptr) *normal = n * (1.0f / length);
  return 0;
}
